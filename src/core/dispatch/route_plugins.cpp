#include "commands/plugins/plugins.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/routes.h"

namespace tolv {

// With or without `check`. The run's client was built all the same, so a broken connection setting
// fails this command like every other one of the client road.
void route_plugins(cli::Commands&, DispatchContext& context) {
    plugins_check(context.json, context.io, context.env);
}

}  // namespace tolv
