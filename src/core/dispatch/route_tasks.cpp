/*
 * Shows the task overview with the run's client, leaving the parsed command unread.
 */
#include "commands/tasks/tasks.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/routes.h"

namespace tolv {

void route_tasks(cli::Commands&, DispatchContext& context) {
    tasks_overview(context.client(), context.json, context.io);
}

}  // namespace tolv
