// `tolv serve`: runs the server executable that sits beside the program, in the foreground.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "cli/parser/parser.h"

namespace tolv {

class Context;
class Env;
class TextOut;

namespace cli {

struct Serve {
    std::string host = "127.0.0.1";
    std::uint16_t port = 14242;

    bool operator==(const Serve&) const = default;
    static void declare(auto& f) {
        f.option(&cli::Serve::host, "host")
            .default_value("127.0.0.1")
            .help("Bind host (maps to TOLV_SERVER_ADDR host)");
        f.option(&cli::Serve::port, "port").default_value("14242").help("Bind port (maps to TOLV_SERVER_ADDR port)");
    }
};

}  // namespace cli

// The server executable's file name beside the program.
inline constexpr const char* server_executable_name = "tolv-server";

// Whether a --host text names the loopback interface: "::1", "[::1]", "localhost" in any ASCII
// case, or anything beginning with "127.".
bool is_loopback_host_name(const std::string& host);

// The variables `serve` adds to the child's environment, given the parent's. A warning for a
// missing home folder goes to `err`.
std::map<std::string, std::string> serve_child_variables(const cli::Serve& args, const Env& env, TextOut& err);

// Finds the server beside `program_path`, starts it with inherited streams and the variables above,
// waits and returns its exit code (128+N when killed by signal N). Throws Error when the server is
// missing or cannot be started.
int run_serve_at(const std::string& program_path, const cli::Serve& args, Context& context);

// The handler: the same beside the running program; ends the run with the server's exit code.
[[noreturn]] void serve(const cli::Serve& args, Context& context);

}  // namespace tolv
