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

void declare(cli::Command& command) {
    cli::declare_verbs(command, verbs);
}

void run(cli::ArgMatches& matches, Context& context) {
    cli::run_verb(matches, verbs, context);
}

}  // namespace

extern const cli::Family resources_family;
const cli::Family resources_family{"resources", resources_aliases, "Resolve stable vantorelorvane:// references from handoffs and agent output", "", cli::SubcommandNeed::Required, declare, cli::Road::Client, run};

}  // namespace tolv
