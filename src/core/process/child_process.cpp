/*
 * Starts child processes with posix_spawn and collects their exit status, and searches PATH for a
 * program. The public runner methods go through one internal starter, which wires the three
 * standard streams, resets signals and picks the environment. Captured runs read both output pipes
 * to their end before waiting; runs with input write to the child, close the pipe and then wait;
 * detached runs return at once and are polled later. Throughout, the parent must close its copy of
 * the child's pipe ends right after the start, since end of file and broken pipes are only seen
 * once no copy remains.
 */
#include "core/process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/env.h"
#include "core/file_system.h"

extern char** environ;

namespace tolv {

// Ignored signals stay ignored across exec, so a child would inherit whatever this process
// ignores; the signals listed here are put back to their default action in the child.
sigset_t child_default_signals() {
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGCHLD);
    return defaults;
}

// While SIGCHLD is ignored the kernel reaps children by itself and waitpid fails with ECHILD, so
// `wait_for` and `poll_exit` would throw instead of giving a status. A handler already installed
// is left alone.
void collect_children_whatever_inherited() noexcept {
    struct sigaction current{};
    if (::sigaction(SIGCHLD, nullptr, &current) != 0) {
        return;
    }
    // A program started anew keeps only an ignored signal of its parent's (no handler, no flags).
    if (current.sa_handler == SIG_IGN) {
        struct sigaction by_default{};
        by_default.sa_handler = SIG_DFL;
        sigemptyset(&by_default.sa_mask);
        (void)::sigaction(SIGCHLD, &by_default, nullptr);
    }
}

namespace {

// Sole owner of a descriptor, with -1 for none. `reset` closes the old one before storing the new,
// so it must not be handed the descriptor already held.
class Fd {
public:
    Fd() = default;
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

// Close-on-exec keeps these ends out of children that other threads start meanwhile; a stray copy
// of a write end would hold back the reader's end of file.
void open_pipe(Pipe& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw SpawnError(std::strerror(errno));
    }
    pipe.read.reset(fds[0]);
    pipe.write.reset(fds[1]);
}

// Keeps the last `kCapturedTailCap` bytes; trimming waits until twice that much is held, so each byte
// is moved at most once on average.
void append_tail(std::string& buffer, const char* data, std::size_t size) {
    buffer.append(data, size);
    // With a cap of 100, for example, 150 bytes held plus 60 new make 210, above 200, so the first
    // 110 go and the last 100 stay.
    if (buffer.size() > 2 * kCapturedTailCap) {
        buffer.erase(0, buffer.size() - kCapturedTailCap);
    }
}

// The final cut, needed because `append_tail` may leave up to twice the cap in the buffer.
void keep_tail(std::string& buffer) {
    if (buffer.size() > kCapturedTailCap) {
        buffer.erase(0, buffer.size() - kCapturedTailCap);
    }
}

// Reads both pipes as data arrives until each is at its end, so a child that fills one pipe while
// this process waits on the other never stalls.
void drain(int out_fd, int err_fd, CapturedRun& run) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* targets[2] = {&run.out, &run.err};
    int open_count = 2;
    std::vector<char> chunk(65536);
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event counts, not just POLLIN: a closed pipe may report only POLLHUP, and the
            // read that follows then returns 0 and ends it.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            const ssize_t n = ::read(fds[i].fd, chunk.data(), chunk.size());
            if (n > 0) {
                append_tail(*targets[i], chunk.data(), static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // poll skips negative descriptors, so this retires the pipe without closing it;
                // the caller's `Pipe` still owns it.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    keep_tail(run.out);
    keep_tail(run.err);
}

// Expects the status of a child that has ended: one killed by SIGKILL gives {true, 9}, one that
// exits with 3 gives {false, 3}.
ExitStatus exit_status_of(int status) {
    if (WIFSIGNALED(status)) {
        return ExitStatus{true, WTERMSIG(status)};
    }
    return ExitStatus{false, WEXITSTATUS(status)};
}

ExitStatus wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw SpawnError(std::strerror(errno));
        }
    }
    return exit_status_of(status);
}

// Ties the init and destroy calls together, so that the throw in `start_child` releases both
// objects too.
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
};


// This process's environment with `settings` laid over it: a variable of the same name is replaced.
std::vector<std::string> merged_environment(std::span<const EnvSetting> settings) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // An entry without '=' counts as a name in full, as `find` then gives npos.
        const std::string_view name = text.substr(0, text.find('='));
        const bool replaced = std::any_of(settings.begin(), settings.end(),
                                          [&](const EnvSetting& setting) { return setting.name == name; });
        if (!replaced) {
            entries.emplace_back(text);
        }
    }
    for (const auto& setting : settings) {
        entries.push_back(setting.name + "=" + setting.value);
    }
    return entries;
}

// `environment` is borrowed and has to live until `start_child` returns.
struct ChildSetup {
    int in_fd = -1;   // -1: /dev/null
    int out_fd = -1;
    int err_fd = -1;
    bool new_session = false;
    // None: this process's environment.
    const std::vector<std::string>* environment = nullptr;
};

// Starts `program` with its standard streams on the descriptors given and nothing else of this
// process open. Throws `SpawnError`.
pid_t start_child(const std::string& program, std::span<const std::string> argv, const ChildSetup& child) {
    const int in_fd = child.in_fd;
    const int out_fd = child.out_fd;
    const int err_fd = child.err_fd;
    SpawnSetup setup;
    const auto attach = [&](int fd, int target, int null_flags) {
        if (fd < 0) {
            posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null", null_flags, 0);
        } else {
            posix_spawn_file_actions_adddup2(&setup.actions, fd, target);
        }
    };
    // File actions run in the child in the order they are added: the streams come first, because
    // the closing of everything above standard error also closes the pipe ends they are copied
    // from. The copies made by dup2 lose close-on-exec and so survive the exec.
    attach(in_fd, STDIN_FILENO, O_RDONLY);
    attach(out_fd, STDOUT_FILENO, O_WRONLY);
    attach(err_fd, STDERR_FILENO, O_WRONLY);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Nothing of this process but the three streams reaches the child.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
#endif
    const sigset_t defaults = child_default_signals();
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    // The signal mask is inherited as well; without an empty one, a signal blocked in the calling
    // thread would stay blocked in the child.
    sigset_t empty;
    sigemptyset(&empty);
    posix_spawnattr_setsigmask(&setup.attr, &empty);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (child.new_session) {
        // Its own session: no controlling terminal, and no interrupt of the launcher's terminal reaches it.
        flags |= POSIX_SPAWN_SETSID;
    }
    posix_spawnattr_setflags(&setup.attr, flags);

    std::vector<std::string> words(argv.begin(), argv.end());
    // `argv` includes the name the child sees as its first word, so an empty one is filled with
    // the program's path.
    if (words.empty()) {
        words.push_back(program);
    }
    // These pointers lead into `words`, which must not change from here until the spawn.
    std::vector<char*> args;
    for (auto& word : words) {
        args.push_back(word.data());
    }
    args.push_back(nullptr);

    std::vector<char*> envp;
    if (child.environment != nullptr) {
        for (const auto& entry : *child.environment) {
            envp.push_back(const_cast<char*>(entry.c_str()));
        }
        envp.push_back(nullptr);
    }
    pid_t pid = 0;
    // The path is used as given, with no PATH search. posix_spawn returns the error number instead
    // of setting errno, hence `rc` in the message.
    const int rc = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, args.data(),
                                 child.environment != nullptr ? envp.data() : environ);
    if (rc != 0) {
        throw SpawnError(std::strerror(rc));
    }
    return pid;
}

// Writes `input` to the child's standard input. A child that stops reading early is its own affair:
// the rest is dropped, and the SIGPIPE that the write raises is taken back so that it cannot end this
// process (tests and library users need not ignore it as the program does).
void write_input(int fd, std::string_view input) {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t previous_mask;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &previous_mask);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE that was already pending belongs to someone else and must stay so; only one raised
    // by the write below is taken back.
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    bool broken = false;
    while (!input.empty()) {
        const ssize_t written = ::write(fd, input.data(), input.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            broken = errno == EPIPE;
            break;
        }
        input.remove_prefix(static_cast<std::size_t>(written));
    }
    // The blocked signal is pending at this point. The zero timeout takes it without waiting, and
    // this has to precede restoring the mask, which would otherwise deliver it.
    if (broken && !was_pending) {
        const timespec no_wait{0, 0};
        while (sigtimedwait(&pipe_only, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
}

}  // namespace

std::string ExitStatus::text() const {
    return (signaled ? "signal: " : "exit code: ") + std::to_string(number);
}

CapturedRun SystemProcessRunner::run_captured(const std::string& program, std::span<const std::string> argv) {
    Pipe out;
    Pipe err;
    open_pipe(out);
    open_pipe(err);
    const pid_t pid = start_child(program, argv, {.out_fd = out.write.get(), .err_fd = err.write.get()});
    // As long as this process holds the write ends, the pipes never reach their end and `drain`
    // would not return.
    out.write.reset();
    err.write.reset();
    CapturedRun run;
    drain(out.read.get(), err.read.get(), run);
    // Waiting comes after draining, since a child blocked on a full pipe could not exit. Draining
    // lasts until every holder of the write ends has closed them, including processes the child
    // itself started.
    run.status = wait_for(pid);
    return run;
}

ExitStatus SystemProcessRunner::run_with_input(const std::string& program, std::span<const std::string> argv,
                                               std::string_view input) {
    Pipe in;
    open_pipe(in);
    const pid_t pid = start_child(program, argv, {.in_fd = in.read.get()});
    // With the read end still open here, a child that stops reading would cause no EPIPE, and
    // `write_input` could block for good on a full pipe.
    in.read.reset();
    write_input(in.write.get(), input);
    // The end of the text is the end of the input.
    in.write.reset();
    return wait_for(pid);
}

// The child gets /dev/null for all three streams. It remains a child of this process, so its exit
// is collected through `poll_exit`.
ChildId SystemProcessRunner::start_detached(const std::string& program, std::span<const std::string> argv,
                                            std::span<const EnvSetting> env) {
    const std::vector<std::string> environment = merged_environment(env);
    return start_child(program, argv, {.new_session = true, .environment = &environment});
}

// None while the child runs. The call that returns a status also reaps the child, so the id must
// not be polled again afterwards.
std::optional<ExitStatus> SystemProcessRunner::poll_exit(ChildId child) {
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(static_cast<pid_t>(child), &status, WNOHANG)) < 0) {
        if (errno != EINTR) {
            throw SpawnError(std::strerror(errno));
        }
    }
    if (done == 0) {
        return std::nullopt;
    }
    return exit_status_of(status);
}

// Directories are tried in PATH order, and within each the bare name before the suffixes. Only
// absolute entries count: in "/usr/bin::bin:/opt/x" the empty entry and "bin" are skipped, so the
// current directory is never searched.
std::optional<std::string> find_on_path(std::string_view name, const Env& env, const FileSystem& fs) {
    const auto path = env.get_raw("PATH");
    if (!path) {
        return std::nullopt;
    }
    static constexpr std::string_view suffixes[] = {"", ".exe", ".cmd", ".bat"};
    std::string_view rest = *path;
    while (true) {
        const auto colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        if (dir.starts_with('/')) {
            std::string base(dir);
            if (!base.ends_with('/')) {
                base += '/';
            }
            base += name;
            for (const auto suffix : suffixes) {
                std::string candidate = base + std::string(suffix);
                if (fs.info_following(candidate).type == FileType::Regular) {
                    return candidate;
                }
            }
        }
        // Checked after the directory was tried, so the last entry, which has no colon behind it,
        // is searched too.
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        rest.remove_prefix(colon + 1);
    }
}

}  // namespace tolv
