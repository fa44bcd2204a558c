// The `serve` family: the host and port the server binds, then the server run in the foreground.
#include "cli/family.h"

#include "commands/serve/serve.h"

namespace tolv {

extern const cli::Family serve_family;
const cli::Family serve_family{
    .name = "serve",
    .about =
        "Run the backend server (headless / self-hosted). Execs the sibling `tolv-server` binary. This is what a "
        "systemd unit's `ExecStart` runs; for the managed lifecycle (install/start/stop/status/uninstall) use `tolv "
        "service install`. `serve` stays as-is so existing units keep working",
    .need = cli::SubcommandNeed::None,
    .declare = cli::declare_record<cli::Serve>,
    .road = cli::Road::ClientLess,
    .run = cli::read_and_run<serve>,
};

}  // namespace tolv
