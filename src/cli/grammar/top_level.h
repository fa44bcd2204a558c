// The table of top-level commands: names, hidden aliases, help texts, whether a subcommand is
// required, and the family's declaration and reader. Its order is the order of help and of the
// `Commands` alternatives; dispatch walks the same table.
#pragma once

#include <span>
#include <string_view>

#include "cli/commands.h"

namespace tolv {
class DispatchContext;
}

namespace tolv::cli {

enum class SubcommandNeed {
    Required,  // a subcommand must follow; the name alone shows the command's help
    Optional,  // the family runs a default verb or prints a usage line without one
    None,      // no subcommands
};

// Whether the dispatcher builds the run's client before the command's route runs.
enum class Road {
    Client,      // every command of the family talks to the server
    ClientLess,  // the command builds what it needs itself (connect, doctor, tui, serve)
    Mixed,       // the route decides per subcommand (config)
};

struct TopLevelCommand {
    std::string_view name;
    std::span<const std::string_view> hidden_aliases;
    std::string_view about;
    std::string_view long_about;  // empty: none
    SubcommandNeed need;
    void (*augment)(Command& command);     // nullptr: no arguments
    Commands (*read)(ArgMatches& matches);
    Road road;
    void (*run)(Commands& command, DispatchContext& context);
};

std::span<const TopLevelCommand> top_level_commands();

}  // namespace tolv::cli
