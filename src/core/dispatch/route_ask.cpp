/*
 * Hands the parsed AskArgs to ask, with the client already built for the run.
 */
#include "commands/ask/ask.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/routes.h"

namespace tolv {

void route_ask(cli::Commands& command, DispatchContext& context) {
    ask(std::get<cli::AskArgs>(command), context.client(), context.json, context.io);
}

}  // namespace tolv
