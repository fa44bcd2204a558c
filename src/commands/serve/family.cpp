// The `serve` family: the host and port the server binds, then the server run in the foreground.
#include "cli/family.h"

#include "commands/serve/serve.h"

namespace tolv {
namespace {

void declare(cli::Command& command) {
    cli::Fields<cli::Serve> f{command};
    f.option(&cli::Serve::host, "host")
        .long_name("host")
        .value_name("HOST")
        .default_value("127.0.0.1")
        .help("Bind host (maps to TOLV_SERVER_ADDR host)");
    f.option(&cli::Serve::port, "port")
        .long_name("port")
        .value_name("PORT")
        .default_value("14242")
        .help("Bind port (maps to TOLV_SERVER_ADDR port)");
}

}  // namespace

extern const cli::Family serve_family;
const cli::Family serve_family{
    .name = "serve",
    .hidden_aliases = {},
    .about =
        "Run the backend server (headless / self-hosted). Execs the sibling `tolv-server` binary. This is what a "
        "systemd unit's `ExecStart` runs; for the managed lifecycle (install/start/stop/status/uninstall) use `tolv "
        "service install`. `serve` stays as-is so existing units keep working",
    .long_about = "",
    .need = cli::SubcommandNeed::None,
    .declare = declare,
    .road = cli::Road::ClientLess,
    .run = cli::read_and_run<serve>,
};

}  // namespace tolv
