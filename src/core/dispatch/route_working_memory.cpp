#include "commands/working_memory/working_memory.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/overloaded.h"
#include "core/dispatch/routes.h"
#include "core/space/resolve_space.h"

namespace tolv {

void route_working_memory(cli::Commands& command, DispatchContext& context) {
    const auto& wm = std::get<cli::WorkingMemory>(command);
    const ApiClient& c = context.client();
    const bool j = context.json;
    Streams& io = context.io;
    // Every verb works in one Space, resolved once before any Working Memory request; a refusal of the
    // selection ends the command here.
    const std::optional<std::string> space_id = resolve_space(wm.space, wm.space_id, c);
    if (!wm.command) {
        wm_read(c, wm.date, space_id, j, io);
        return;
    }
    std::visit(Overloaded{
                   [&](const cli::WmRead&) { wm_read(c, wm.date, space_id, j, io); },
                   [&](const cli::WmEditArgs& a) { wm_edit(c, a, space_id, j, io); },
                   [&](const cli::WmPatchArgs& a) { wm_patch(c, a, space_id, j, io); },
                   [&](const cli::WmHistoryArgs& a) { wm_history(c, a, space_id, j, io); },
               },
               *wm.command);
}

}  // namespace tolv
