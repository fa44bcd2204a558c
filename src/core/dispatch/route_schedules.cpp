/*
 * Dispatches the schedule subcommands to their handlers. The client, the JSON flag and the streams
 * are taken from the context once, then the alternative held decides which handler runs and which
 * arguments it gets. Without a subcommand the route fills in list arguments itself and uses the
 * list handler.
 */
#include "commands/schedules/schedules.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/overloaded.h"
#include "core/dispatch/routes.h"

namespace tolv {

void route_schedules(cli::Commands& command, DispatchContext& context) {
    using S = cli::SchedulesCommand;
    const ApiClient& c = context.client();
    const bool j = context.json;
    Streams& io = context.io;
    const auto& schedules = std::get<cli::Schedules>(command);
    if (!schedules.command) {
        cli::SchedulesListArgs defaults;
        // Keeps `all` off, so the bare command lists as an explicit `list` does when its `all` is
        // false.
        defaults.all = false;
        schedules_list(defaults, c, j, io);
        return;
    }
    // Adding an alternative to `SchedulesCommand` breaks the build until it has a lambda here, so
    // no verb can be dropped silently.
    std::visit(Overloaded{
                   [&](const S::List& v) { schedules_list(v.args, c, j, io); },
                   [&](const S::Show& v) { schedules_show(v.args, c, j, io); },
                   [&](const S::Preview& v) { schedules_preview(v.args, c, j, io); },
                   [&](const S::Create& v) { schedules_create(v.args, c, j, io); },
                   [&](const S::Edit& v) { schedules_edit(v.args, c, j, io); },
                   [&](const S::Confirm& v) { schedules_confirm(v.args, c, j, io); },
                   [&](const S::Pause& v) { schedules_pause(v.args, c, j, io); },
                   [&](const S::Resume& v) { schedules_resume(v.args, c, j, io); },
                   [&](const S::Runs& v) { schedules_runs(v.args, c, j, io); },
                   [&](const S::Delete& v) { schedules_delete(v.args, c, j, io); },
               },
               schedules.command->value);
}

}  // namespace tolv
