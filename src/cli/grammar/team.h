// Grammar of `team`: the required subcommand `whoami` and the reader of its record.
#pragma once

#include <variant>

#include "cli/parser/parser.h"

namespace tolv::cli {

struct TeamCommand {
    struct Whoami {
        bool operator==(const Whoami&) const = default;
    };

    std::variant<Whoami> value;

    bool operator==(const TeamCommand&) const = default;
};

// Adds the "Team" group and the subcommand `whoami`.
void team_augment(Command& command);
// Reads the chosen subcommand; raises ReadError (cli/grammar/reading.h).
TeamCommand team_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
