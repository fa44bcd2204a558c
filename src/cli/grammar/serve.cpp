/*
 * Declares the bind options of `serve` and reads them back under the same ids, so an id changed in
 * one function must change in the other.
 */
#include "cli/grammar/serve.h"

#include "cli/grammar/defaults.h"
#include "cli/grammar/reading.h"

namespace tolv::cli {

void serve_augment(Command& command) {
    command.group("Serve", {"host", "port"});
    command.arg(Arg::option("host")
                    .long_name("host")
                    .value_name("HOST")
                    .default_value("127.0.0.1")
                    .help("Bind host (maps to TOLV_SERVER_ADDR host)"));
    command.arg(Arg::option("port")
                    .long_name("port")
                    .value_name("PORT")
                    .u16()
                    .default_value(default_text(DefaultSlot::ServePort))
                    .help("Bind port (maps to TOLV_SERVER_ADDR port)"));
}

Serve serve_from_arg_matches(ArgMatches& matches) {
    Serve serve;
    serve.host = required_text(matches, "host");
    // The narrowing cast relies on `.u16()` in the declaration to keep the value within 0 to
    // 65535; without that limit 70000 would wrap to 4464.
    serve.port = static_cast<std::uint16_t>(required_int(matches, "port"));
    return serve;
}

}  // namespace tolv::cli
