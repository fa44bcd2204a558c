// `wiki` and `graph`: without a subcommand each prints its usage line and fails (the client was
// built first all the same).
#include "commands/graph/graph.h"
#include "commands/wiki/wiki.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/overloaded.h"
#include "core/dispatch/routes.h"

namespace tolv {

// Checks for a subcommand before it touches the client, then passes the alternative held to its
// handler.
void route_wiki(cli::Commands& command, DispatchContext& context) {
    const auto& wiki = std::get<cli::Wiki>(command);
    if (!wiki.command) {
        // The optional is dereferenced further down with no other check, so this call must end the
        // run rather than return.
        context.usage_exit("usage: tolv wiki <page|export|topics>");
    }
    const ApiClient& c = context.client();
    const bool j = context.json;
    Streams& io = context.io;
    std::visit(Overloaded{
                   [&](const cli::WikiPageArgs& a) { wiki_page(a, c, j, io); },
                   [&](const cli::WikiExportArgs& a) { wiki_export(a, c, j, io); },
                   [&](const cli::WikiTopicsArgs& a) { wiki_topics(a, c, j, io); },
               },
               *wiki.command);
}

// Follows the same steps as `route_wiki`, with expand and evolves as the verbs.
void route_graph(cli::Commands& command, DispatchContext& context) {
    const auto& graph = std::get<cli::Graph>(command);
    if (!graph.command) {
        // The usage text is written by hand; a new graph verb has to be added here as well as to
        // the visit.
        context.usage_exit("usage: tolv graph <expand|evolves>");
    }
    const ApiClient& c = context.client();
    const bool j = context.json;
    Streams& io = context.io;
    std::visit(Overloaded{
                   [&](const cli::GraphExpandArgs& a) { graph_expand(a, c, j, io); },
                   [&](const cli::GraphEvolvesArgs& a) { graph_evolves(a, c, j, io); },
               },
               *graph.command);
}

}  // namespace tolv
