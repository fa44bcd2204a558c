// Runs the built `tolv` as a process with a chosen argv, environment, stdin and working folder.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tolv::test {

struct RunResult {
    std::string out;
    std::string err;
    int code = -1;  // exit code, or 128+N when killed by signal N
};

struct RunOptions {
    // Added to the base environment (PATH, HOME pointing at a fresh temp folder, NO_COLOR unset,
    // TOLV_NO_UPDATE_NOTICE=1, the sanitizer options). A value of "\x01unset" removes a variable.
    std::map<std::string, std::string> env;
    std::string stdin_text;
    // The pipe of `stdin_text` left non-blocking, as a parent may leave it, and the text written only
    // this long after the start.
    bool stdin_nonblocking = false;
    std::chrono::milliseconds stdin_delay{0};
    // The pipe of `stdin_text` held open once the text is written, until the program's outputs end, as
    // a parent that keeps its end does: the input never ends while the program runs.
    bool stdin_left_open = false;
    bool close_stdin = false;  // stdin on /dev/null instead of a pipe
    std::string stdin_file;    // stdin opened for reading on this path (a folder, say), as a shell's `<` does
    std::string cwd;           // default: the test's temp home
    // Standard output appended to this file, as a shell's `>>` does, instead of a pipe read into
    // `RunResult::out`.
    std::string stdout_append;
    bool close_stdout = false;        // standard output closed, as a shell's `>&-` leaves it
    bool stdout_reader_gone = false;  // standard output a pipe nobody reads any more (`| head -0`)
    // Further descriptors: each opened to append to a file, as a shell's `N>>file` does, or closed
    // (an empty file name), as `N>&-` leaves it, whatever the test process holds there.
    std::vector<std::pair<int, std::string>> descriptors;
    std::string program;       // default: the built tolv
    // The program started with SIGCHLD ignored, as a parent that ignores it (some hook runners and
    // daemons do) leaves it across the start.
    bool sigchld_ignored = false;
    // Called on a thread of its own once the program runs, with its process id (to signal it, say);
    // the run is not reaped before it returns, so the id names the run until then.
    std::function<void(int pid)> while_running;
};

// A program's argv and environment laid out for execve before a fork. The child of a test whose other
// threads run (a fake server) must not allocate: another thread may hold the allocator's lock at the
// fork, and the child would wait for it forever. Not copyable: the pointers point into the texts.
class ExecLine {
public:
    ExecLine(std::string program, const std::vector<std::string>& args, std::vector<std::string> env);
    ExecLine(const ExecLine&) = delete;
    ExecLine& operator=(const ExecLine&) = delete;

    // In the child: execve, or _exit(127) when it fails. Allocates nothing.
    [[noreturn]] void exec() const;

private:
    std::vector<std::string> m_texts;  // the program, its arguments, then the environment
    std::vector<char*> m_argv;
    std::vector<char*> m_envp;
};

// argv without the program name.
RunResult run_tolv(const std::vector<std::string>& args, const RunOptions& options = {});

// Runs the built `tolv` once for each of `lines` (argv without the program name), the runs overlapping
// as closely as processes can: each is started and held at a barrier until all are, then all are let
// go at once. `options.env` and `options.cwd` as for `run_tolv`; standard input is /dev/null. The
// results in the order of `lines`.
std::vector<RunResult> run_tolv_together(const std::vector<std::vector<std::string>>& lines,
                                         const RunOptions& options = {});

// While it lives, no process the test starts makes a core dump (SIGQUIT makes one where the system
// does): the test process's own soft RLIMIT_CORE is 0, which its children inherit.
class NoCoreDumps {
public:
    NoCoreDumps();
    NoCoreDumps(const NoCoreDumps&) = delete;
    NoCoreDumps& operator=(const NoCoreDumps&) = delete;
    ~NoCoreDumps();

private:
    unsigned long long m_previous = 0;
    bool m_lowered = false;
};

// In a child process of a test: makes `folder` its current folder and its soft core limit the largest it
// may have, so that a core dump the system makes of it, or of a program it starts, lands in `folder`;
// false when that cannot be done. Allocates nothing.
bool dump_cores_into(const char* folder) noexcept;

// What a run's environment adds to preload the tests' library into it (tests/tools/preload_shim.cpp),
// the sanitizer's options (when the run has them) told that the library comes before its runtime.
std::map<std::string, std::string> preload_shim_env();

// A fresh empty folder under the system temp folder, left to the caller.
std::string create_temp_dir();
// A fresh empty folder under the system temp folder, removed at process exit.
std::string make_temp_dir();

// Reads a whole file ("" when missing).
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
// The names in a folder, sorted; none for a folder that is not there.
std::vector<std::string> names_in(const std::string& folder);

}  // namespace tolv::test
