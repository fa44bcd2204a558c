// The command family of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/plugins.h"
#include "commands/plugins/plugins.h"
#include "core/context.h"

namespace tolv {
namespace {

void plugins_run(cli::ArgMatches& matches, Context& context) {
    cli::plugins_from_arg_matches(matches);
    plugins_check(context.json(), context.streams(), context.env());
}

}  // namespace

extern const cli::Family plugins_family;
const cli::Family plugins_family{"plugins", {}, "Plugin management (check for updates)", "", cli::SubcommandNeed::Optional, cli::plugins_augment, cli::Road::Client, plugins_run};

}  // namespace tolv
