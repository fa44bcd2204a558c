/*
 * Shows model status, downloads models or reindexes, by the subcommand held; status is also what
 * runs when no subcommand is given.
 */
#include "commands/models/models.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/overloaded.h"
#include "core/dispatch/routes.h"

namespace tolv {

void route_models(cli::Commands& command, DispatchContext& context) {
    const ApiClient& c = context.client();
    const bool j = context.json;
    Streams& io = context.io;
    const auto& models = std::get<cli::Models>(command);
    if (!models.command) {
        // Both flags are set to false explicitly, so the bare command asks for neither
        // verification nor a forced refresh, whatever defaults the struct has.
        cli::ModelsStatusArgs defaults;
        defaults.verify = false;
        defaults.force_refresh = false;
        models_status(defaults, c, j, io);
        return;
    }
    std::visit(Overloaded{
                   [&](const cli::ModelsCommand::Status& v) { models_status(v.args, c, j, io); },
                   [&](const cli::ModelsCommand::Download& v) { models_download(v.args, c, j, io); },
                   [&](const cli::ModelsCommand::Reindex&) { models_reindex(c, j, io); },
               },
               models.command->value);
}

}  // namespace tolv
