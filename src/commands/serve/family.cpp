// The command family of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/serve.h"
#include "commands/serve/run_serve.h"
#include "commands/tui/tui.h"
#include "core/context.h"

namespace tolv {
namespace {

void serve_run(cli::ArgMatches& matches, Context& context) {
    const cli::Serve record = cli::serve_from_arg_matches(matches);
    const auto& serve = record;
    run_serve(serve.host, serve.port, context.env(), context.streams());
}

}  // namespace

extern const cli::Family serve_family;
const cli::Family serve_family{"serve", {}, "Run the backend server (headless / self-hosted). Execs the sibling `tolv-server` binary. This is what a "
     "systemd unit's `ExecStart` runs; for the managed lifecycle (install/start/stop/status/uninstall) use `tolv "
     "service install`. `serve` stays as-is so existing units keep working", "", cli::SubcommandNeed::None, cli::serve_augment, cli::Road::ClientLess, serve_run};

}  // namespace tolv
