// The `serve` family: the host and port the server binds, then the server run in the foreground.
#include "cli/family.h"

#include "cli/grammar/reading.h"
#include "commands/serve/serve.h"

namespace tolv::cli {

Serve read_serve(const ArgMatches& matches) {
    Serve serve;
    serve.host = required_text(matches, "host");
    serve.port = static_cast<std::uint16_t>(required_int(matches, "port"));
    return serve;
}

}  // namespace tolv::cli

namespace tolv {
namespace {

void declare(cli::Command& command) {
    using cli::Arg;
    command.group("Serve", {"host", "port"});
    command.arg(Arg::option("host")
                    .long_name("host")
                    .value_name("HOST")
                    .default_value("127.0.0.1")
                    .help("Bind host (maps to TOLV_SERVER_ADDR host)"));
    command.arg(Arg::option("port").long_name("port").value_name("PORT").u16().default_value("14242").help(
        "Bind port (maps to TOLV_SERVER_ADDR port)"));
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
    .run = cli::read_and_run<cli::Serve, cli::read_serve, serve>,
};

}  // namespace tolv
