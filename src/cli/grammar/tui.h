// Grammar of `tui`: every word after it, handed through to the terminal interface.
#pragma once

#include <string>
#include <vector>

#include "cli/parser/parser.h"

namespace tolv::cli {

struct Tui {
    std::vector<std::string> passthrough;  // in command-line order; empty when no word follows

    bool operator==(const Tui&) const = default;
};

// Adds the "Tui" group and the pass-through words.
void tui_augment(Command& command);
// Reads the pass-through words; raises ReadError (cli/grammar/reading.h).
Tui tui_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
