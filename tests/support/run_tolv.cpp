/*
 * Starts tolv or another program as child processes and brings back what they wrote and how they
 * ended. run_tolv spawns one child, feeds its input and drains its outputs in one poll loop, then
 * reaps it. run_tolv_together forks several children that wait on a shared pipe, sends their
 * outputs to files and reaps them in order. Both take the child's environment from run_environment
 * and use temp folders that an exit handler removes. The other helpers handle folders, files and
 * the core dump limit.
 */
#include "support/run_tolv.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tolv::test {
namespace {

// Never destroyed: the exit handler that removes the folders runs after static destructors.
std::vector<std::string>& temp_dirs() {
    static auto* dirs = new std::vector<std::string>();
    return *dirs;
}

void remove_temp_dirs() {
    for (const auto& dir : temp_dirs()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
}

}  // namespace

// Pointers are taken only once the last text is in place: growing m_texts later could move the
// strings and leave the pointers dangling. The texts lie in one row, split at env_start. A program
// with two arguments gives env_start 3, so texts 0 to 2 go to m_argv and the rest to m_envp.
ExecLine::ExecLine(std::string program, const std::vector<std::string>& args, std::vector<std::string> env) {
    m_texts.reserve(1 + args.size() + env.size());
    m_texts.push_back(std::move(program));
    m_texts.insert(m_texts.end(), args.begin(), args.end());
    m_texts.insert(m_texts.end(), std::make_move_iterator(env.begin()), std::make_move_iterator(env.end()));
    const std::size_t env_start = 1 + args.size();
    for (std::size_t i = 0; i < m_texts.size(); ++i) {
        (i < env_start ? m_argv : m_envp).push_back(m_texts[i].data());
    }
    m_argv.push_back(nullptr);
    m_envp.push_back(nullptr);
}

void ExecLine::exec() const {
    execve(m_argv.front(), m_argv.data(), m_envp.data());
    // Reached only when execve fails. _exit skips the exit handlers, which matters after a fork:
    // remove_temp_dirs run in the child would delete folders the test still uses.
    _exit(127);
}

std::string create_temp_dir() {
    // mkdtemp writes the unique name over the six X's in place, so the string passed in is also
    // the result.
    std::string pattern = (std::filesystem::temp_directory_path() / "tolv-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return pattern;
}

std::string make_temp_dir() {
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(remove_temp_dirs); });
    std::string dir = create_temp_dir();
    temp_dirs().push_back(dir);
    return dir;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void write_file(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    if (std::filesystem::is_directory(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
    }
    // A directory iterator has no set order; sorting lets tests compare the result directly.
    std::sort(names.begin(), names.end());
    return names;
}

bool dump_cores_into(const char* folder) noexcept {
    rlimit core{};
    if (chdir(folder) != 0 || getrlimit(RLIMIT_CORE, &core) != 0) {
        return false;
    }
    // Raising the soft limit as far as the hard one needs no privilege. The folder has already
    // changed by now, so a false from here on does not mean the process stayed where it was.
    core.rlim_cur = core.rlim_max;
    return setrlimit(RLIMIT_CORE, &core) == 0;
}

std::map<std::string, std::string> preload_shim_env() {
    const char* given = std::getenv("ASAN_OPTIONS");
    // Keeps the options the test itself runs with, because a value in a run's env replaces the
    // ASAN_OPTIONS that run_environment passes on. A colon joins them: detect_leaks=0 becomes
    // detect_leaks=0:verify_asan_link_order=0, and an unset variable gives the new option alone.
    std::string sanitizer = given != nullptr ? given : "";
    sanitizer += std::string(sanitizer.empty() ? "" : ":") + "verify_asan_link_order=0";
    return {{"LD_PRELOAD", PRELOAD_SHIM_LIBRARY}, {"ASAN_OPTIONS", sanitizer}};
}

NoCoreDumps::NoCoreDumps() {
    rlimit limit{};
    if (getrlimit(RLIMIT_CORE, &limit) == 0) {
        m_previous = limit.rlim_cur;
        // Only the soft limit goes down; lowering the hard one could not be undone without
        // privilege. m_lowered stays false when either call fails, and the destructor then changes
        // nothing.
        limit.rlim_cur = 0;
        m_lowered = setrlimit(RLIMIT_CORE, &limit) == 0;
    }
}

NoCoreDumps::~NoCoreDumps() {
    rlimit limit{};
    if (m_lowered && getrlimit(RLIMIT_CORE, &limit) == 0) {
        limit.rlim_cur = static_cast<rlim_t>(m_previous);
        setrlimit(RLIMIT_CORE, &limit);
    }
}

namespace {

// The environment of a run whose home folder is `home`, as `RunOptions::env` describes it.
std::vector<std::string> run_environment(const RunOptions& options, const std::string& home) {
    std::map<std::string, std::string> env{
        {"PATH", "/usr/local/bin:/usr/bin:/bin"},
        {"HOME", home},
        {"TOLV_NO_UPDATE_NOTICE", "1"},
        {"LANG", "C.UTF-8"},
    };
    // A run does not inherit the test's whole environment; of it, only these four pass through,
    // and only when set.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TMPDIR"}) {
        if (const char* value = std::getenv(name)) {
            env[name] = value;
        }
    }
    for (const auto& [name, value] : options.env) {
        if (value == "\x01unset") {
            env.erase(name);
        } else {
            env[name] = value;
        }
    }
    std::vector<std::string> env_texts;
    for (const auto& [name, value] : env) {
        env_texts.push_back(name + "=" + value);
    }
    return env_texts;
}

}  // namespace

RunResult run_tolv(const std::vector<std::string>& args, const RunOptions& options) {
    const std::string home = options.cwd.empty() ? make_temp_dir() : options.cwd;
    std::vector<std::string> env_texts = run_environment(options, home);
    std::vector<char*> envp;
    for (auto& text : env_texts) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);

    std::string program = options.program.empty() ? std::string(TOLV_BINARY) : options.program;
    std::vector<std::string> argv_texts{program};
    if (options.sigchld_ignored) {
        // The system's own env sets it ignored and starts the program in its place, the same process.
        argv_texts = {"/usr/bin/env", "--ignore-signal=CHLD", program};
        program = argv_texts.front();
    }
    argv_texts.insert(argv_texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& text : argv_texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);

    int in_pipe[2], out_pipe[2], err_pipe[2];
    // Close-on-exec keeps the test's pipe ends out of the program, while the copies that dup2
    // places on 0, 1 and 2 stay open. Without it the program would hold the write end of its own
    // stdin and never see the input end.
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // The flag belongs to the open pipe end, not to the descriptor number, so the program's copy
    // on 0 has it as well.
    if (options.stdin_nonblocking && fcntl(in_pipe[0], F_SETFL, O_NONBLOCK) != 0) {
        throw std::runtime_error("fcntl failed");
    }
    // The child carries out file actions in the order they are added. The opens come before the
    // change of folder, so a relative stdin_file or stdout_append is looked up from the test's own
    // folder.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.close_stdin) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    } else if (!options.stdin_file.empty()) {
        posix_spawn_file_actions_addopen(&actions, 0, options.stdin_file.c_str(), O_RDONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    }
    int gone_pipe[2] = {-1, -1};
    // The read end is closed before the program starts, so even its first write to standard output
    // finds no reader.
    if (options.stdout_reader_gone) {
        if (pipe2(gone_pipe, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        ::close(gone_pipe[0]);
        posix_spawn_file_actions_adddup2(&actions, gone_pipe[1], 1);
    } else if (options.close_stdout) {
        posix_spawn_file_actions_addclose(&actions, 1);
    } else if (options.stdout_append.empty()) {
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, options.stdout_append.c_str(), O_WRONLY | O_APPEND, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    for (const auto& [fd, file] : options.descriptors) {
        if (file.empty()) {
            posix_spawn_file_actions_addclose(&actions, fd);
        } else {
            posix_spawn_file_actions_addopen(&actions, fd, file.c_str(), O_WRONLY | O_APPEND, 0);
        }
    }
    posix_spawn_file_actions_addchdir_np(&actions, home.c_str());
    if (!options.cwd.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
    }
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (gone_pipe[1] >= 0) {
        close(gone_pipe[1]);
    }
    // The test must drop its copies of the program's ends: an output's write end left open here
    // would keep the drain loop waiting for an end that cannot come.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc != 0) {
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(err_pipe[0]);
        throw std::runtime_error(std::string("posix_spawn failed: ") + std::strerror(rc));
    }

    std::thread watcher;
    if (options.while_running) {
        watcher = std::thread(options.while_running, static_cast<int>(pid));
    }

    // Feed stdin and drain both outputs together so no pipe fills up.
    signal(SIGPIPE, SIG_IGN);
    RunResult result;
    std::size_t written = 0;
    int in_fd = in_pipe[1];
    int held_in_fd = -1;
    // With nothing to write, or with stdin not on the pipe, the write end closes at once; a
    // program reading an empty pipe then sees end of input right away.
    if ((options.stdin_text.empty() && !options.stdin_left_open) || options.close_stdin ||
        !options.stdin_file.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    int out_fd = out_pipe[0];
    int err_fd = err_pipe[0];
    char buffer[65536];
    const auto write_from = std::chrono::steady_clock::now() + options.stdin_delay;
    // Runs until both outputs end, not until the program exits: a descendant that keeps one open
    // keeps the loop going. When stdout is not the pipe, its read end finishes once the program
    // has started, and result.out stays empty.
    while (out_fd >= 0 || err_fd >= 0) {
        std::vector<pollfd> fds;
        int wait_ms = -1;
        if (in_fd >= 0) {
            // Rounded up, so 0.4 ms left counts as 1 ms; rounded down it would be 0 and the text
            // would go out early. Until the delay is over, stdin stays out of the poll set and the
            // timeout wakes the loop.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(write_from - std::chrono::steady_clock::now());
            if (left.count() > 0) {
                wait_ms = static_cast<int>(left.count());
            } else {
                fds.push_back({in_fd, POLLOUT, 0});
            }
        }
        if (out_fd >= 0) {
            fds.push_back({out_fd, POLLIN, 0});
        }
        if (err_fd >= 0) {
            fds.push_back({err_fd, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), wait_ms) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (const auto& entry : fds) {
            if (entry.revents == 0) {
                continue;
            }
            if (entry.fd == in_fd) {
                const ssize_t n =
                    write(in_fd, options.stdin_text.data() + written, options.stdin_text.size() - written);
                if (n > 0) {
                    written += static_cast<std::size_t>(n);
                }
                // A program that stops reading makes the write fail instead of killing the test,
                // as SIGPIPE is ignored, and the rest of the text is dropped. An empty text with
                // stdin_left_open writes 0 bytes, counts as complete and is held from then on.
                if (n < 0 || written == options.stdin_text.size()) {
                    if (n >= 0 && options.stdin_left_open) {
                        held_in_fd = in_fd;
                    } else {
                        close(in_fd);
                    }
                    in_fd = -1;
                }
                continue;
            }
            // Any event leads to a read, so a hang-up with no data left gives 0 and closes the
            // pipe.
            const ssize_t n = read(entry.fd, buffer, sizeof buffer);
            if (n > 0) {
                (entry.fd == out_fd ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            } else {
                close(entry.fd);
                (entry.fd == out_fd ? out_fd : err_fd) = -1;
            }
        }
    }
    // The outputs can end with text still unwritten. Closing stdin before waitpid gives a program
    // that is still reading its end of input, so that it can finish.
    if (in_fd >= 0) {
        close(in_fd);
    }
    if (held_in_fd >= 0) {
        close(held_in_fd);
    }
    if (watcher.joinable()) {
        watcher.join();
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.code = 128 + WTERMSIG(status);
    }
    return result;
}

std::vector<RunResult> run_tolv_together(const std::vector<std::vector<std::string>>& lines,
                                         const RunOptions& options) {
    const std::string home = options.cwd.empty() ? make_temp_dir() : options.cwd;
    // Outputs go to files, so no child blocks on a full pipe while the test waits for an earlier
    // one.
    const std::string outputs = make_temp_dir();
    const std::vector<std::string> env = run_environment(options, home);
    // Everything a child needs is made before the first fork: a child of a test whose other threads
    // run must not allocate.
    std::vector<std::unique_ptr<ExecLine>> execs;
    std::vector<std::pair<int, int>> streams;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        execs.push_back(std::make_unique<ExecLine>(std::string(TOLV_BINARY), lines[i], env));
        const std::string out = outputs + "/" + std::to_string(i) + ".out";
        const std::string err = outputs + "/" + std::to_string(i) + ".err";
        streams.emplace_back(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600),
                             ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (streams.back().first < 0 || streams.back().second < 0) {
            throw std::runtime_error("cannot create " + out);
        }
    }
    const int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int gate[2];
    if (null_in < 0 || pipe2(gate, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make the barrier");
    }
    std::vector<pid_t> pids;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const pid_t pid = fork();
        if (pid < 0) {
            throw std::runtime_error("fork failed");
        }
        // The gate opens only when the last copy of its write end closes, so each child drops its
        // own before it waits. The test's copy closes after the loop, when every child has been
        // forked.
        if (pid == 0) {
            ::close(gate[1]);
            if (dup2(null_in, 0) < 0 || dup2(streams[i].first, 1) < 0 || dup2(streams[i].second, 2) < 0 ||
                chdir(home.c_str()) != 0) {
                _exit(127);
            }
            // The barrier: the pipe ends once the test closes its end, for every child at once.
            char byte = 0;
            while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
            }
            execs[i]->exec();
        }
        pids.push_back(pid);
    }
    ::close(gate[1]);
    ::close(gate[0]);
    ::close(null_in);
    std::vector<RunResult> results(lines.size());
    // Waiting in order does not hold the runs back: all have been let go, and one that ends early
    // just waits to be reaped. Its files are read after that, when the program has written all it
    // will.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int status = 0;
        while (waitpid(pids[i], &status, 0) < 0 && errno == EINTR) {
        }
        results[i].code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ::close(streams[i].first);
        ::close(streams[i].second);
        results[i].out = read_file(outputs + "/" + std::to_string(i) + ".out");
        results[i].err = read_file(outputs + "/" + std::to_string(i) + ".err");
    }
    return results;
}

}  // namespace tolv::test
