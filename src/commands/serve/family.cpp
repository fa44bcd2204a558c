// The `serve` family: the host and port the server binds, then the server run in the foreground.
#include "cli/family.h"

#include "commands/serve/serve.h"

namespace tolv {
namespace {

void declare(cli::Fields<cli::Serve>& f) {
    f.option(&cli::Serve::host, "host").default_value("127.0.0.1").help("Bind host (maps to TOLV_SERVER_ADDR host)");
    f.option(&cli::Serve::port, "port").default_value("14242").help("Bind port (maps to TOLV_SERVER_ADDR port)");
}

}  // namespace

extern const cli::Family serve_family;
const cli::Family serve_family{
    .name = "serve",
    .about =
        "Run the backend server (headless / self-hosted). Execs the sibling `tolv-server` binary. This is what a "
        "systemd unit's `ExecStart` runs; for the managed lifecycle (install/start/stop/status/uninstall) use `tolv "
        "service install`. `serve` stays as-is so existing units keep working",
    .need = cli::SubcommandNeed::None,
    .declare = cli::declare_fields_of<declare>,
    .road = cli::Road::ClientLess,
    .run = cli::read_and_run<serve>,
};

}  // namespace tolv
