// `tolv serve`: runs the server executable that sits beside the program, in the foreground.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tolv {

class Env;
struct Streams;

// The server executable's file name beside the program.
inline constexpr const char* server_executable_name = "tolv-server";

// Whether a --host text names the loopback interface: "::1", "[::1]", "localhost" in any ASCII
// case, or anything beginning with "127.".
bool is_loopback_host_name(const std::string& host);

// The variables `serve` adds to the child's environment, given the parent's. A warning for a
// missing home folder goes to `io.err`.
std::map<std::string, std::string> serve_child_variables(const std::string& host, std::uint16_t port, const Env& env,
                                                         Streams& io);

// Finds the server beside `program_path`, starts it with inherited streams and the variables above,
// waits and returns its exit code (128+N when killed by signal N). Throws Error when the server is
// missing or cannot be started.
int run_serve_at(const std::string& program_path, const std::string& host, std::uint16_t port, const Env& env,
                 Streams& io);

// `run_serve`: the same beside the running program; ends the run with the server's exit code.
[[noreturn]] void run_serve(const std::string& host, std::uint16_t port, const Env& env, Streams& io);

}  // namespace tolv
