/*
 * Fetches one resource: unwraps the get arguments and passes them to the handler with the run's
 * client.
 */
#include "commands/resources/resources.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/routes.h"

namespace tolv {

void route_resources(cli::Commands& command, DispatchContext& context) {
    const auto& get = std::get<cli::ResourceGetArgs>(std::get<cli::ResourcesCommand>(command).command);
    resources_get(get, context.client(), context.json, context.io);
}

}  // namespace tolv
