// `tui` and `serve` run before any client exists: the terminal interface builds its own, and the
// server needs none.
#include "commands/serve/run_serve.h"
#include "commands/tui/tui.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/routes.h"
#include "core/dispatch/tui_arguments.h"

namespace tolv {

void route_tui(cli::Commands& command, DispatchContext& context) {
    tui_main(tui_arguments(context.api_override, std::get<cli::Tui>(command).passthrough), context.io, context.env);
}

void route_serve(cli::Commands& command, DispatchContext& context) {
    const auto& serve = std::get<cli::Serve>(command);
    run_serve(serve.host, serve.port, context.env, context.io);
}

}  // namespace tolv
