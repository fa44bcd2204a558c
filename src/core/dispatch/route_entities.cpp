/*
 * Sends the chosen entity subcommand (timestamp repair, delete or merge) to its handler, together
 * with the run's client, the JSON flag and the streams.
 */
#include "commands/entities/entities.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/overloaded.h"
#include "core/dispatch/routes.h"

namespace tolv {

void route_entities(cli::Commands& command, DispatchContext& context) {
    const ApiClient& c = context.client();
    const bool j = context.json;
    Streams& io = context.io;
    // There is no default case: an alternative without a lambda here stops the build.
    std::visit(Overloaded{
                   [&](const cli::EntityTimestampRepairArgs& a) { entities_repair_timestamps(a, c, j, io); },
                   [&](const cli::EntityDeleteArgs& a) { entities_delete(a, c, j, io); },
                   [&](const cli::EntityMergeArgs& a) { entities_merge(a, c, j, io); },
               },
               std::get<cli::EntitiesCommand>(command).command);
}

}  // namespace tolv
