/*
 * Declares the `schedules` subcommands from one name list and reads the chosen one into its
 * wrapper type.
 */
#include "cli/grammar/schedules.h"

#include "cli/grammar/named_subcommands.h"
#include "cli/grammar/reading.h"

namespace tolv::cli {
namespace {

// Keep in step with the variant in SchedulesCommand: "pause" at index 6 must meet Pause. Pause and
// Resume share an argument type, so only the wrapper tells them apart.
constexpr SubcommandNames<10> names{"list",    "show",  "preview", "create", "edit",
                                    "confirm", "pause", "resume",  "runs",   "delete"};

}  // namespace

void schedules_augment(Command& command) {
    command.group("Schedules", {});
    declare_named_subcommands(command, names);
}

bool schedules_has_subcommand(std::string_view name) {
    return names_contain(names, name);
}

Schedules schedules_from_arg_matches(ArgMatches& matches) {
    Schedules schedules;
    const std::string* name = matches.subcommand_name();
    // Checked before required_subcommand, which would throw for a bare `schedules`.
    if (name == nullptr || !schedules_has_subcommand(*name)) {
        return schedules;
    }
    auto [chosen, sub_matches] = required_subcommand(matches);
    if (auto value = variant_for_name<decltype(SchedulesCommand::value)>(names, chosen)) {
        schedules.command = SchedulesCommand{std::move(*value)};
    }
    return schedules;
}

}  // namespace tolv::cli
