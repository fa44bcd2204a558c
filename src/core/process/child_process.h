// Other programs started by this one. A program is always named by an absolute path (found on PATH by
// `find_on_path`) and started directly, never through a shell, so no text of ours or of a file is
// ever read as a command line.
//
// `ProcessRunner` is the one door to it, so that a test can record what would run and script what
// comes back (the twin in tests/support/recording_process_runner.h):
//
//     const auto program = find_on_path("codex", ctx.env(), ctx.fs());
//     const CapturedRun run = runner.run_captured(*program, {"codex", "plugin", "list"});
//     if (!run.status.success()) { ... run.status.text() ... }
#pragma once

#include <signal.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tolv {

class Env;
class FileSystem;

// The signals this process ignores (SIGPIPE, SIGXFSZ) or catches (SIGINT, SIGQUIT), and SIGCHLD,
// which the program's own parent may have left ignored, that every program it starts gets back at
// their default (an ignored signal would stay ignored across the start): the set to hand to
// `posix_spawnattr_setsigdefault`.
sigset_t child_default_signals();

// Puts SIGCHLD back at its default where the process was started with it ignored (a parent that
// ignores it, as some hook runners and daemons do, leaves it so across the start): ignored, the
// system takes each child away as it ends, and no wait of this process could learn how one ended.
// For the program's first code; async-signal-safe, and safe before any static initialiser has run.
void collect_children_whatever_inherited() noexcept;

// How a child ended: its exit code, or the signal that killed it.
struct ExitStatus {
    bool signaled = false;
    int number = 0;  // the exit code, or the signal number

    bool success() const { return !signaled && number == 0; }
    // "exit code: N" or "signal: N".
    std::string text() const;
    // The code a shell would report: the exit code, or 128+N for signal N.
    int code() const { return signaled ? 128 + number : number; }
    bool operator==(const ExitStatus&) const = default;
};

// What a finished child wrote and how it ended. Each stream keeps at most `kCapturedTailCap` bytes,
// its last ones: callers show the end of the output, and a child that writes without end must not
// fill this process's memory.
struct CapturedRun {
    std::string out;
    std::string err;
    ExitStatus status;
};

inline constexpr std::size_t kCapturedTailCap = std::size_t{1} << 20;

// A child that could not be started at all; the message is the operating system's ("No such file or
// directory", "Permission denied").
class SpawnError : public Error {
public:
    using Error::Error;
};

// One variable of a child's environment: added to this process's environment, or replacing the
// variable of that name.
struct EnvSetting {
    std::string name;
    std::string value;
    bool operator==(const EnvSetting&) const = default;
};

// A child started to run on its own (`start_detached`).
using ChildId = long;

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // Runs `program` (an absolute path) with `argv` (argv[0] first) in this process's environment and
    // waits for it: standard input is /dev/null, standard output and error are captured. Throws
    // `SpawnError`.
    virtual CapturedRun run_captured(const std::string& program, std::span<const std::string> argv) = 0;
    // Runs `program` with `input` on its standard input (closed after the text) and its output thrown
    // away, and waits for that child alone: a program that leaves a helper in the background holding
    // its output (a clipboard owner does) must not keep this process waiting. Throws `SpawnError`.
    virtual ExitStatus run_with_input(const std::string& program, std::span<const std::string> argv,
                                      std::string_view input) = 0;
    // Starts `program` detached from this process's terminal and session: a new session, standard
    // streams on /dev/null, nothing else of this process open, an empty signal mask, this process's
    // environment with `env` laid over it. It is not waited for and may outlive this process (secrets
    // travel in `env`, never in `argv`, where other users could read them). Throws `SpawnError`.
    virtual ChildId start_detached(const std::string& program, std::span<const std::string> argv,
                                   std::span<const EnvSetting> env) = 0;
    // How a child of `start_detached` ended, without waiting: none while it runs. Throws `SpawnError`
    // when its status cannot be asked for.
    virtual std::optional<ExitStatus> poll_exit(ChildId child) = 0;
};

// The children of this process.
class SystemProcessRunner final : public ProcessRunner {
public:
    CapturedRun run_captured(const std::string& program, std::span<const std::string> argv) override;
    ExitStatus run_with_input(const std::string& program, std::span<const std::string> argv,
                              std::string_view input) override;
    ChildId start_detached(const std::string& program, std::span<const std::string> argv,
                           std::span<const EnvSetting> env) override;
    std::optional<ExitStatus> poll_exit(ChildId child) override;
};

// The first regular file (links followed) named `name` in a folder of PATH, tried as it is and then
// with ".exe", ".cmd" and ".bat" appended, as its full path. PATH comes from `env` as bytes; empty and
// relative entries are skipped (they would name whatever the current folder holds). None when PATH is
// unset or no folder has one.
std::optional<std::string> find_on_path(std::string_view name, const Env& env, const FileSystem& fs);

}  // namespace tolv
