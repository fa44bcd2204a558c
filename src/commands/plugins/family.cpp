// The `plugins` family: `check`, also run when no verb is given. It talks to the public integrations
// registry, not to the memory server.
#include "cli/family.h"
#include "commands/plugins/plugins.h"
#include "core/context.h"

namespace tolv {
namespace {

void run_check(cli::ArgMatches&, Context& context) {
    plugins_check(context);
}

const cli::Verb verbs[] = {
    {"check", "Check for plugin updates (default)", nullptr, run_check},
};

void run(cli::ArgMatches& matches, Context& context) {
    if (cli::chosen_verb(matches, verbs) == nullptr) {
        // `plugins` alone is `plugins check`.
        plugins_check(context);
        return;
    }
    cli::run_verb(matches, verbs, context);
}

}  // namespace

extern const cli::Family plugins_family;
const cli::Family plugins_family{
    .name = "plugins",
    .about = "Plugin management (check for updates)",
    .need = cli::SubcommandNeed::Optional,
    .declare = cli::declare_verbs_of<verbs>,
    .road = cli::Road::Client,
    .run = run,
};

}  // namespace tolv
