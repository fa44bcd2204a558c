// Routes that need no client, and the `skills` verb line.
#include <ostream>

#include "commands/serve/run_serve.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/routes.h"
#include "core/streams.h"

namespace tolv {

// Asks the context for no client: the host and port come from the command, the environment and
// streams from the context.
void route_serve(cli::Commands& command, DispatchContext& context) {
    const auto& serve = std::get<cli::Serve>(command);
    run_serve(serve.host, serve.port, context.env, context.io);
}

void route_tui(cli::Commands&, DispatchContext& context) { context.not_built(); }

// The verb list is plain text kept by hand, so a new verb appears here only once it is added to
// the string.
void route_skills(cli::Commands&, DispatchContext& context) {
    context.io.out << "tolv skills verbs: list, match, show, eval, eval-case, import, create, enroll, activate, "
                      "deactivate, archive, dismiss, sharpen, refine, apply, edit, outcome, hosts, connect, sync, "
                      "disconnect\n";
}

}  // namespace tolv
