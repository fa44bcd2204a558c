// `status`, `stats` and `key`.
#include "commands/system/system.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/routes.h"

namespace tolv {

// Also passes the context's `url_source()`, which the other two routes here do not need.
void route_status(cli::Commands&, DispatchContext& context) {
    status_show(context.client(), context.url_source(), context.json, context.io);
}

void route_stats(cli::Commands&, DispatchContext& context) {
    stats_show(context.client(), context.json, context.io);
}

// Hands over the whole `KeyArgs`, so the choice between key actions is left to `key_command`.
void route_key(cli::Commands& command, DispatchContext& context) {
    key_command(std::get<cli::KeyArgs>(command), context.client(), context.json, context.io);
}

}  // namespace tolv
