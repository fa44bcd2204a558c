/*
 * Presents `plugins` to the parser and reduces its matches to one flag.
 */
#include "cli/grammar/plugins.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void plugins_augment(Command& command) {
    command.group("Plugins", {});
    command.subcommand(Command{"check"}.about("Check for plugin updates (default)"));
}

Plugins plugins_from_arg_matches(ArgMatches& matches) {
    Plugins plugins;
    const std::string* name = matches.subcommand_name();
    // The null test comes first because plain `plugins` has no subcommand name to dereference.
    plugins.check = name != nullptr && *name == "check";
    return plugins;
}

}  // namespace tolv::cli
