/*
 * Builds the parts of one command line as locals (environment, streams, clock, disk, transport),
 * calls run_command_line with pointers to them, and gathers the exit code and both output texts
 * into a RunResult. A part is the test's own from LineOptions or a default made here. run_against
 * chooses between that in-process path and a real process, which run_against_process starts
 * through run_tolv; both paths point TOLV_API_URL at the fake server.
 */
#include "support/run_line.h"

#include <cstdlib>
#include <sstream>

#include "app/entry.h"
#include "commands/families.h"
#include "core/clock.h"
#include "core/context.h"
#include "core/env.h"
#include "core/file_system.h"
#include "core/http/http_transport.h"
#include "core/streams.h"
#include "fake_server/fake_server.h"
#include "support/captured_streams.h"

namespace tolv::test {
namespace {

// Takes the place of a transport the test did not give, so a request ends in a TransportError
// instead of reaching a network.
class NoServerTransport final : public http::HttpTransport {
public:
    http::HttpReply send(const http::HttpRequest&) override {
        throw http::TransportError("no server in this test");
    }
    http::HttpReply send_streamed(const http::HttpRequest&, const http::StreamCallbacks&) override {
        throw http::TransportError("no server in this test");
    }
};

}  // namespace

RunResult run_line(const std::vector<std::string>& args, LineOptions options) {
    std::map<std::string, std::string, std::less<>> values{
        {"PATH", "/usr/local/bin:/usr/bin:/bin"},
        {"HOME", make_temp_dir()},
        {"TOLV_NO_UPDATE_NOTICE", "1"},
        {"LANG", "C.UTF-8"},
    };
    // Applied over the base, so a test's value wins: HOME=/x replaces the temp folder, though that
    // folder has already been made.
    for (auto& [name, value] : options.env) {
        if (value == "\x01unset") {
            values.erase(name);
        } else {
            values[name] = value;
        }
    }
    MapEnv env(std::move(values));
    for (const int fd : options.handed_over) {
        env.hand_over(fd);
    }
    std::ostringstream captured_out;
    std::optional<FailingOutput> failing;
    std::optional<std::ostream> failing_out;
    // Asks whether a room was given, not how large it is: a room of 0 still swaps in the failing
    // stream. The buffer is declared before the stream that points to it, so it outlives the
    // stream.
    if (options.stdout_room) {
        failing.emplace(*options.stdout_room, options.stdout_error);
        failing_out.emplace(&*failing);
    }
    std::ostream& out = failing_out ? *failing_out : captured_out;
    std::ostringstream err;
    std::istringstream captured_in(options.stdin_text);
    std::optional<FailingInput> failing_input;
    std::optional<std::istream> failing_in;
    if (options.stdin_error) {
        failing_input.emplace(options.stdin_text, *options.stdin_error);
        failing_in.emplace(&*failing_input);
    }
    std::istream& in = failing_in ? *failing_in : captured_in;
    Streams io{out, err, in};
    io.err_terminal = options.err_terminal;
    io.err_color = options.err_color;
    SystemClock system_clock;
    // One probe serves both the disk and the run, so they agree on which processes are alive.
    const ProcessProbe running = options.process_running ? options.process_running : process_is_running;
    DiskFileSystem disk(running, [&env](int fd) { return env.descriptor_handed_over(fd); }, &out);
    RunParts parts{&io, &env, options.clock != nullptr ? options.clock : &system_clock,
                   options.fs != nullptr ? options.fs : &disk,
                   options.transport ? options.transport : std::make_shared<NoServerTransport>(),
                   options.program_path, options.runner};
    parts.reply_budget_slack = options.reply_budget_slack;
    parts.process_running = running;
    parts.invoked_as = options.invoked_as;
    std::vector<std::string> argv{"tolv"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult result;
    result.code = run_command_line(all_families(), argv, parts);
    result.out = failing ? failing->taken() : captured_out.str();
    result.err = err.str();
    return result;
}

RunResult run_against(FakeServer& server, const std::vector<std::string>& args, RunOptions options) {
    // Any one of these needs real descriptors, a working folder or another program, which run_line
    // has no way to give.
    if (!options.cwd.empty() || !options.program.empty() || options.close_stdin || !options.stdin_file.empty() ||
        !options.stdout_append.empty() ||
        options.close_stdout || options.stdout_reader_gone || !options.descriptors.empty() ||
        options.stdin_nonblocking || options.stdin_delay.count() > 0 || options.stdin_left_open) {
        return run_against_process(server, args, std::move(options));
    }
    LineOptions line;
    line.env = std::move(options.env);
    // Set after the test's own variables are moved in, so the server's address wins over a
    // TOLV_API_URL among them.
    line.env["TOLV_API_URL"] = server.base_url();
    line.stdin_text = std::move(options.stdin_text);
    line.transport = server.transport();
    return run_line(args, std::move(line));
}

RunResult run_against_process(const FakeServer& server, const std::vector<std::string>& args, RunOptions options) {
    options.env["TOLV_API_URL"] = server.base_url();
    return run_tolv(args, options);
}

}  // namespace tolv::test
