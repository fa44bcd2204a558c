// Grammar of `plugins`: the optional `check` subcommand and the reader of its record.
#pragma once

#include "cli/parser/parser.h"

namespace tolv::cli {

struct Plugins {
    bool check = false;  // whether `check` was given; both forms run the same check

    bool operator==(const Plugins&) const = default;
};

// Adds the "Plugins" group and the subcommand `check`.
void plugins_augment(Command& command);
// Reads whether `check` was chosen; raises ReadError (cli/grammar/reading.h).
Plugins plugins_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
