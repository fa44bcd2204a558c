// Grammar of `ask`: declarations and the reader of its record.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/parser/parser.h"

namespace tolv::cli {

struct AskArgs {
    // One entry per command-line word, in order; the handler joins them with single blanks.
    std::vector<std::string> question;
    bool ephemeral = false;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const AskArgs&) const = default;
};

// Adds the "AskArgs" group, the question words and the options of `ask`.
void ask_augment(Command& command);
// Reads `AskArgs`; raises ReadError (cli/grammar/reading.h).
AskArgs ask_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
