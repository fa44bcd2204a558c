// The command family of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/entities.h"
#include "commands/entities/entities.h"
#include "core/context.h"

namespace tolv {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

constexpr std::string_view entities_aliases[] = {"e"};

void entities_run(cli::ArgMatches& matches, Context& context) {
    const cli::EntitiesCommand record = cli::entities_from_arg_matches(matches);
    const ApiClient& c = context.client();
    const bool j = context.json();
    Streams& io = context.streams();
    std::visit(Overloaded{
                   [&](const cli::EntityTimestampRepairArgs& a) { entities_repair_timestamps(a, c, j, io); },
                   [&](const cli::EntityDeleteArgs& a) { entities_delete(a, c, j, io); },
                   [&](const cli::EntityMergeArgs& a) { entities_merge(a, c, j, io); },
               },
               record.command);
}

}  // namespace

extern const cli::Family entities_family;
const cli::Family entities_family{"entities", entities_aliases, "Kdiredava entity lifecycle operations", "", cli::SubcommandNeed::Required, cli::entities_augment, cli::Road::Client, entities_run};

}  // namespace tolv
