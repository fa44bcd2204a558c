/*
 * Declares `whoami` as the one subcommand of `team` and maps a match on it to an empty record,
 * raising an error for any other name.
 */
#include "cli/grammar/team.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void team_augment(Command& command) {
    command.group("Team", {});
    command.subcommand(Command{"whoami"}.about("Show who this API key acts as: name, role, workspace, and key kind"));
}

TeamCommand team_from_arg_matches(ArgMatches& matches) {
    auto [name, sub_matches] = required_subcommand(matches);
    if (name == "whoami") {
        return {TeamCommand::Whoami{}};
    }
    throw_unrecognized_subcommand(name);
}

}  // namespace tolv::cli
