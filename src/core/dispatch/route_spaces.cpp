/*
 * Dispatches the Space subcommands with the run's client. No subcommand and an explicit list lead
 * to the same call, and enable and disable share one handler that is told the wanted state by a
 * flag.
 */
#include "commands/spaces/spaces.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/overloaded.h"
#include "core/dispatch/routes.h"

namespace tolv {

void route_spaces(cli::Commands& command, DispatchContext& context) {
    const ApiClient& c = context.client();
    const bool j = context.json;
    Streams& io = context.io;
    const auto& spaces = std::get<cli::Spaces>(command);
    if (!spaces.command) {
        spaces_list(c, j, io);
        return;
    }
    // In the enable and disable lambdas two bools stand side by side: the first is the wanted
    // state, the second the JSON flag. Swapping them would still compile.
    std::visit(Overloaded{
                   [&](const cli::SpacesList&) { spaces_list(c, j, io); },
                   [&](const cli::SpacesShowArgs& a) { spaces_show(a, c, j, io); },
                   [&](const cli::SpacesCreateArgs& a) { spaces_create(a, c, j, io); },
                   [&](const cli::SpacesUpdateArgs& a) { spaces_update(a, c, j, io); },
                   [&](const cli::SpacesMergeArgs& a) { spaces_merge(a, c, j, io); },
                   [&](const cli::SpacesDeleteArgs& a) { spaces_delete(a, c, j, io); },
                   [&](const cli::SpacesEnable&) { spaces_set_enabled(c, true, j, io); },
                   [&](const cli::SpacesDisable&) { spaces_set_enabled(c, false, j, io); },
               },
               *spaces.command);
}

}  // namespace tolv
