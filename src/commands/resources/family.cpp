// The `resources` family: resolving stable resource URIs handed over by agents.
#include "cli/family.h"
#include "commands/resources/args.h"
#include "commands/resources/resources.h"

namespace tolv {
namespace {

constexpr std::string_view resources_aliases[] = {"resource"};

const cli::Verb verbs[] = {
    {"get", "Resolve one stable Vantorel resource URI and print its body", cli::declare_resource_get,
     cli::read_and_run<resources_get>},
};

}  // namespace

extern const cli::Family resources_family;
const cli::Family resources_family{"resources", resources_aliases, "Resolve stable vantorelorvane:// references from handoffs and agent output", "", cli::SubcommandNeed::Required, cli::declare_verbs_of<verbs>, cli::Road::Client, cli::run_verb_of<verbs>};

}  // namespace tolv
