/*
 * Declares the `spaces` subcommands from a name list and reads the chosen one into the matching
 * variant alternative.
 */
#include "cli/grammar/spaces.h"

#include "cli/grammar/named_subcommands.h"
#include "cli/grammar/reading.h"

namespace tolv::cli {
namespace {

// The order is shared with SpacesCommand: "merge" at index 4 selects SpacesMergeArgs, so
// reordering one list alone would run the wrong command.
constexpr SubcommandNames<8> names{"list", "show", "create", "update", "merge", "delete", "enable", "disable"};

}  // namespace

void spaces_augment(Command& command) {
    command.group("Spaces", {});
    declare_named_subcommands(command, names);
}

bool spaces_has_subcommand(std::string_view name) {
    return names_contain(names, name);
}

Spaces spaces_from_arg_matches(ArgMatches& matches) {
    Spaces spaces;
    const std::string* name = matches.subcommand_name();
    // No recognized name leaves the command absent instead of raising an error.
    if (name == nullptr || !spaces_has_subcommand(*name)) {
        return spaces;
    }
    auto [chosen, sub_matches] = required_subcommand(matches);
    spaces.command = variant_for_name<SpacesCommand>(names, chosen);
    return spaces;
}

}  // namespace tolv::cli
