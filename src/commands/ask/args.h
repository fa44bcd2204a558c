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
};

// Adds the question words and the options of `ask`.
void declare_ask(Fields<AskArgs>& f);

}  // namespace tolv::cli
