/*
 * Routes a parsed communities command to listing, showing or detecting. The client must have been
 * built beforehand, as it is fetched before the subcommand is looked at.
 */
#include "commands/communities/communities.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/overloaded.h"
#include "core/dispatch/routes.h"

namespace tolv {

void route_communities(cli::Commands& command, DispatchContext& context) {
    const ApiClient& c = context.client();
    const bool j = context.json;
    Streams& io = context.io;
    const auto& communities = std::get<cli::Communities>(command);
    // The listing, with or without `list`, uses the limit given to `communities` itself.
    if (!communities.command) {
        communities_list(c, communities.limit, j, io);
        return;
    }
    // The optional is known to be set here, so dereferencing it is valid. CommunitiesList carries
    // nothing that is read, hence its unnamed parameter.
    std::visit(Overloaded{
                   [&](const cli::CommunitiesList&) { communities_list(c, communities.limit, j, io); },
                   [&](const cli::CommunitiesShowArgs& a) { communities_show(a, c, j, io); },
                   [&](const cli::CommunitiesDetectArgs& a) { communities_detect(a, c, j, io); },
               },
               *communities.command);
}

}  // namespace tolv
