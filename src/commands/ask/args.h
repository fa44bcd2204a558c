// Grammar of `ask`: one grounded question, its words and its options.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/grammar/fields.h"

namespace tolv::cli {

struct AskArgs {
    // One entry per command-line word, in order; the handler joins them with single blanks.
    std::vector<std::string> question;
    bool ephemeral = false;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const AskArgs&) const = default;
    static void declare(auto& f) {
        // Not a pass-through: options may stand between the words, and a word that begins with "-"
        // goes after "--".
        f.positional(&AskArgs::question, "question")
            .one_or_more()
            .required()
            .help("Question to answer. Multiple words are joined with spaces");
        f.flag(&AskArgs::ephemeral, "ephemeral").help("Answer without writing the question and answer to Timeline");
        f.option(&AskArgs::space, "space")
            .conflicts_with("space_id")
            .help("Space name or alias, resolved once to an exact stored ID");
        f.option(&AskArgs::space_id, "space_id").conflicts_with("space").help("Exact stored Space ID");
    }
};

}  // namespace tolv::cli
