// Grammar of `spaces`: the shared memory-space profiles. The subcommands are declared by name;
// their arguments come with the spaces commands.
#pragma once

#include <optional>
#include <string_view>
#include <variant>

#include "cli/parser/parser.h"

namespace tolv::cli {

// list, enable and disable carry no argument record.
struct SpacesList {
    bool operator==(const SpacesList&) const = default;
};
struct SpacesShowArgs {
    bool operator==(const SpacesShowArgs&) const = default;
};
struct SpacesCreateArgs {
    bool operator==(const SpacesCreateArgs&) const = default;
};
struct SpacesUpdateArgs {
    bool operator==(const SpacesUpdateArgs&) const = default;
};
struct SpacesMergeArgs {
    bool operator==(const SpacesMergeArgs&) const = default;
};
struct SpacesDeleteArgs {
    bool operator==(const SpacesDeleteArgs&) const = default;
};
struct SpacesEnable {
    bool operator==(const SpacesEnable&) const = default;
};
struct SpacesDisable {
    bool operator==(const SpacesDisable&) const = default;
};

// One alternative per subcommand, in declaration (and help) order.
using SpacesCommand = std::variant<SpacesList, SpacesShowArgs, SpacesCreateArgs, SpacesUpdateArgs, SpacesMergeArgs,
                                   SpacesDeleteArgs, SpacesEnable, SpacesDisable>;

struct Spaces {
    std::optional<SpacesCommand> command;  // absent: the listing

    bool operator==(const Spaces&) const = default;
};

// Adds the "Spaces" group and the subcommands list, show, create, update, merge, delete, enable,
// disable.
void spaces_augment(Command& command);
// Whether `name` is one of the subcommands of `spaces`.
bool spaces_has_subcommand(std::string_view name);
// Reads the record with its optional subcommand; raises ReadError (cli/grammar/reading.h).
Spaces spaces_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
