// Runs whole command lines inside the test process, exactly as the program runs them (parse, client,
// family, error report, exit code), over captured streams, a map environment and the parts a test
// chooses. Much cheaper than a process; keep `run_tolv` for the one end-to-end test per family.
#pragma once

#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/leftover_files.h"
#include "support/run_tolv.h"

namespace tolv {
class Clock;
class FileSystem;
class ProcessRunner;
namespace http {
class HttpTransport;
}
}  // namespace tolv

namespace tolv::test {

class FakeServer;

struct LineOptions {
    // Added to the base environment (HOME a fresh temp folder, TOLV_NO_UPDATE_NOTICE=1, PATH, LANG). A
    // value of "\x01unset" removes a variable.
    std::map<std::string, std::string> env;
    std::string stdin_text;
    // Standard input that gives `stdin_text`, then fails every read with this errno; none: it ends.
    std::optional<int> stdin_error;
    // The client's transport; none: every request fails as if no server answered.
    std::shared_ptr<http::HttpTransport> transport;
    Clock* clock = nullptr;    // none: the system clock
    FileSystem* fs = nullptr;  // none: the disk
    bool err_terminal = false;  // whether stderr counts as a terminal (the update notice asks)
    bool err_color = false;     // whether stderr is coloured
    std::optional<std::string> program_path;  // none: the test program's own path
    std::optional<std::string> invoked_as;    // the program's argv[0] as its caller gave it; none: "tolv"
    ProcessRunner* runner = nullptr;          // none: real child processes
    // What a reply may hold once read beyond twice its text; none: the program's own 64 MiB.
    std::optional<std::size_t> reply_budget_slack;
    // Which processes run, for the run and its disk; none: the real process table.
    ProcessProbe process_running;
    // The test's own descriptors the run counts as handed over by its caller; none is by default.
    std::vector<int> handed_over;
    // Standard output that takes this many bytes, then fails every write with `stdout_error`; none: it
    // takes everything.
    std::optional<std::size_t> stdout_room;
    int stdout_error = ENOSPC;
};

// argv without the program name.
RunResult run_line(const std::vector<std::string>& args, LineOptions options = {});

// The command line in process against the fake server's transport, with TOLV_API_URL set to its base
// URL. Options that only a process can honour (a working folder, another program) run it as a process.
RunResult run_against(FakeServer& server, const std::vector<std::string>& args, RunOptions options = {});
// The same as a process of the built program, over the server's socket.
RunResult run_against_process(const FakeServer& server, const std::vector<std::string>& args,
                              RunOptions options = {});

}  // namespace tolv::test
