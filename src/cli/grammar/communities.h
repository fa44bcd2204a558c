// Grammar of `communities` (alias `c`): topic clusters of the graph's entities.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cli/parser/parser.h"

namespace tolv::cli {

// `list`: no arguments; the listing uses the `communities` level's limit.
struct CommunitiesList {
    bool operator==(const CommunitiesList&) const = default;
};

struct CommunitiesShowArgs {
    std::string id;  // the community's UUID

    bool operator==(const CommunitiesShowArgs&) const = default;
};

struct CommunitiesDetectArgs {
    double resolution = 1.0;  // higher gives more communities

    bool operator==(const CommunitiesDetectArgs&) const = default;
};

using CommunitiesCommand = std::variant<CommunitiesList, CommunitiesShowArgs, CommunitiesDetectArgs>;

struct Communities {
    // Accepted only between `communities` and the subcommand's name; counts for the listing.
    std::uint32_t limit = 20;
    std::optional<CommunitiesCommand> command;  // absent: list

    bool operator==(const Communities&) const = default;
};

// Adds the level's --limit and the subcommands list, show and detect.
void communities_augment(Command& command);
// Whether `name` is one of the subcommands of `communities`.
bool communities_has_subcommand(std::string_view name);
// Reads the record; raises ReadError (cli/grammar/reading.h).
Communities communities_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
