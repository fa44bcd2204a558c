// The `plugins` family: `check`, also run when no verb is given. It talks to the public integrations
// registry, not to the memory server.
#include "cli/family.h"

#include "commands/plugins/plugins.h"
#include "core/context.h"

namespace tolv {
namespace {

const cli::Verb plugins_verbs[] = {
    {"check", "Check for plugin updates (default)", nullptr, cli::just<plugins_check>},
};

}  // namespace

extern const cli::Family plugins_family;
const cli::Family plugins_family{
    .name = "plugins",
    .about = "Plugin management (check for updates)",
    .need = cli::SubcommandNeed::Optional,
    .declare = cli::declare_verbs_of<plugins_verbs>,
    .road = cli::Road::Client,
    .run = cli::run_verb_or<plugins_verbs, cli::just<plugins_check>>,
};

}  // namespace tolv
