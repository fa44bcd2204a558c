// The `resources` family: resolving stable resource URIs handed over by agents.
#include "cli/family.h"

#include "commands/resources/args.h"
#include "commands/resources/resources.h"

namespace tolv {
namespace {

// Lets `resource get` work like `resources get`.
constexpr std::string_view resources_aliases[] = {"resource"};

// Passed below as a template argument, which requires static storage.
const cli::Verb resources_verbs[] = {
    {"get", "Resolve one stable Vantorel resource URI and print its body", cli::handler<resources_get>},
};

}  // namespace

// A const object at namespace scope has internal linkage by default; this declaration gives it
// external linkage, so other source files can refer to it.
extern const cli::Family resources_family;
// A verb is required, as no default action is given.
const cli::Family resources_family{
    .name = "resources",
    .hidden_aliases = resources_aliases,
    .about = "Resolve stable vantorelorvane:// references from handoffs and agent output",
    .need = cli::SubcommandNeed::Required,
    .declare = cli::declare_verbs_of<resources_verbs>,
    .road = cli::Road::Client,
    .run = cli::run_verb_of<resources_verbs>,
};

}  // namespace tolv
