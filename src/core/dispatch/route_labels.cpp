/*
 * Forwards a label merge or delete to its handler; the arguments come from the parsed command, and
 * the client, JSON flag and streams from the context.
 */
#include "commands/labels/labels.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/overloaded.h"
#include "core/dispatch/routes.h"

namespace tolv {

void route_labels(cli::Commands& command, DispatchContext& context) {
    const ApiClient& c = context.client();
    std::visit(Overloaded{
                   [&](const cli::LabelMergeArgs& a) { labels_merge(a, c, context.json, context.io); },
                   [&](const cli::LabelDeleteArgs& a) { labels_delete(a, c, context.json, context.io); },
               },
               std::get<cli::LabelsCommand>(command).command);
}

}  // namespace tolv
