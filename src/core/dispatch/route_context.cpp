#include "commands/context/context.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/routes.h"

namespace tolv {

void route_context(cli::Commands& command, DispatchContext& context) {
    const auto& ctx = std::get<cli::Context>(command);
    // With `read` its own options count; the options before it are not merged in.
    const cli::CtxArgs& args = ctx.command ? std::get<cli::CtxRead>(*ctx.command).args : ctx.args;
    context_bundle(args, context.client(), context.json, context.io);
}

}  // namespace tolv
