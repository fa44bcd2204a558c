// The command family of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/resources.h"
#include "commands/resources/resources.h"
#include "core/context.h"

namespace tolv {
namespace {

constexpr std::string_view resources_aliases[] = {"resource"};

void resources_run(cli::ArgMatches& matches, Context& context) {
    const cli::ResourcesCommand record = cli::resources_from_arg_matches(matches);
    const auto& get = std::get<cli::ResourceGetArgs>(record.command);
    resources_get(get, context.client(), context.json(), context.streams());
}

}  // namespace

extern const cli::Family resources_family;
const cli::Family resources_family{"resources", resources_aliases, "Resolve stable vantorelorvane:// references from handoffs and agent output", "", cli::SubcommandNeed::Required, cli::resources_augment, cli::Road::Client, resources_run};

}  // namespace tolv
