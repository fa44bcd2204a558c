#include "tui/term/posix_terminal.h"

#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include "core/error.h"
#include "core/file_system.h"
#include "core/signal_give_back.h"

namespace tolv::tui {
namespace {

std::string failure(std::string_view what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// The signals the guard takes over while it holds the terminal: those that end a run, then the stop
// asked of a job (SIGTSTP, sent by another process: the raw terminal makes none of its own) and the
// continue after any stop.
constexpr const auto& kHandledSignals = kTerminalKeeperSignals;
static_assert(std::size(kHandledSignals) == std::size(kTerminalEndingSignals) + 2);

// What the tear-down needs, kept where a signal handler can reach it.
struct SavedTerminal {
    termios attributes{};
    termios raw{};  // the interface's own settings, made before any handler may need them
    int in_fd = 0;
    int out_fd = 1;
    volatile std::sig_atomic_t active = 0;
    // Set while the terminal is given up for a stop, until it is taken back.
    volatile std::sig_atomic_t given_up = 0;
    // Set when the terminal was taken back after a stop; the frame on it is gone.
    std::atomic<bool> taken_back{false};
    // Whether the terminal was the run's controlling one when the guard took it: one that no longer is
    // was lost with the session that started the run (`terminal_lost`).
    bool controlling = false;
    // Set when the process group was found orphaned: the run ends at its next read or write.
    volatile std::sig_atomic_t orphaned = 0;
    // The continues the run has had; and, where a stop was asked of the job from the background (the
    // stop a read of the terminal makes there), their number then: a stop that came was followed by
    // one (`stop_was_refused`).
    volatile std::sig_atomic_t continues = 0;
    bool stop_asked = false;
    std::sig_atomic_t continues_when_asked = 0;
    // What each handled signal (`kHandledSignals`, in its order) did before the guard, and whether the
    // guard took it over: one ignored stays ignored.
    struct sigaction previous[std::size(kHandledSignals)] {};
    bool taken[std::size(kHandledSignals)] = {};
};

static_assert(std::atomic<bool>::is_always_lock_free);

SavedTerminal g_saved;

// The terminal's settings made `attributes`, asked again when a signal's handler broke into the wait
// for the output to drain.
int set_attributes(const termios& attributes) {
    int result = 0;
    do {
        result = tcsetattr(g_saved.in_fd, TCSADRAIN, &attributes);
    } while (result != 0 && errno == EINTR);
    return result;
}

// Whether another process group holds the terminal: the run is a job in the background (started so, or
// continued so by a shell's `bg`, or by the continue that follows its `kill %1` to a stopped job). A
// terminal that is not the run's controlling one has no foreground to be out of.
bool in_background() {
    const pid_t foreground = tcgetpgrp(g_saved.in_fd);
    return foreground > 0 && foreground != getpgrp();
}

// Whether the terminal is no longer the run's controlling one: its session's leader ended, which also
// clears the terminal's foreground, or it was hung up. No shell is left that could bring the run back
// to the foreground. A run whose terminal was never its controlling one has no shell to lose. Only
// async-signal-safe calls; errno is kept.
bool terminal_lost() {
    if (!g_saved.controlling) {
        return false;
    }
    const int saved = errno;
    const bool lost = tcgetpgrp(g_saved.in_fd) < 0 && (errno == ENOTTY || errno == EIO);
    errno = saved;
    return lost;
}

// Whether a stop that did not come shows the stop refused: SIGTTIN stops as it does by default (neither
// ignored, handled nor held off), and every continue is counted (the guard took SIGCONT over).
bool a_refused_stop_shows() {
    struct sigaction current {};
    sigset_t blocked;
    return g_saved.taken[terminal_keeper_index(SIGCONT)] && sigaction(SIGTTIN, nullptr, &current) == 0 &&
           (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL &&
           pthread_sigmask(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, SIGTTIN) == 0;
}

// Whether the stop asked of the job at an earlier wait for a key did not come: no continue since, as
// every stop ends in one, and the run is still in the background. The system refuses a job-control stop
// only to an orphaned process group, one without a member whose parent is in another group of its
// session: no shell is left that could bring it to the foreground, whether the shell that started it
// ended or a launcher between them did. A shell still there, with or without a launcher, takes the stop.
bool stop_was_refused() {
    return g_saved.stop_asked && g_saved.continues == g_saved.continues_when_asked;
}

// From the background, stops the job as a read of the terminal would: SIGTTIN to its whole process
// group, launcher and all, so that its shell sees it stopped and `fg` continues it.
void stop_in_background() {
    g_saved.stop_asked = a_refused_stop_shows();
    g_saved.continues_when_asked = g_saved.continues;
    kill(0, SIGTTIN);
}

constexpr std::string_view kOrphaned =
    "the shell that started the interface has ended while it was stopped or in the background";

// Whether an ending signal waits, held off while a handler runs: the run ends once the handler returns.
// Only one the guard took over ends it: another is handled by the run or a library.
bool ending_signal_waits() {
    sigset_t pending;
    if (sigpending(&pending) != 0) {
        return false;
    }
    for (std::size_t index = 0; index < std::size(kTerminalEndingSignals); ++index) {
        if (g_saved.taken[index] && sigismember(&pending, kHandledSignals[index]) == 1) {
            return true;
        }
    }
    return false;
}

// The four steps; each runs whatever the others did. Only async-signal-safe calls. Nothing here stops the
// process (SIGTTOU is held off, which a job in the background would get for them), and from the
// background the settings are left to the shell that holds the terminal: it has put its own.
const char* restore_steps() {
    sigset_t output_stop;
    sigset_t before;
    sigemptyset(&output_stop);
    sigaddset(&output_stop, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &output_stop, &before);
    const char* first = nullptr;
    if (!in_background() && set_attributes(g_saved.attributes) != 0) {
        first = "cannot leave raw mode";
    }
    if (!write_all_to_fd(g_saved.out_fd, kLeaveScreenSequence) && first == nullptr) {
        first = "cannot leave the alternate screen";
    }
    if (!write_all_to_fd(g_saved.out_fd, kMouseOffSequence) && first == nullptr) {
        first = "cannot turn mouse capture off";
    }
    if (!write_all_to_fd(g_saved.out_fd, kShowCursorSequence) && first == nullptr) {
        first = "cannot show the cursor";
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return first;
}

void restore_and_reraise(int signal_number) {
    if (g_saved.active != 0) {
        g_saved.active = 0;
        // A terminal given up for a stop is as it was already.
        if (g_saved.given_up == 0) {
            (void)restore_steps();
        }
    }
    sigaction(signal_number, &g_saved.previous[terminal_keeper_index(signal_number)], nullptr);
    raise(signal_number);
}

// Raw mode, the alternate screen, mouse capture and the hidden cursor again, after a stop or whatever
// the terminal went through while the process was stopped; the next frame is drawn whole. A failure
// shows at the interface's next read or write. Not while an ending signal waits: the run ends next,
// with the terminal as the shell has it. Nor in the background, where the terminal is the shell's: it
// is given up, if it was not, and the interface draws nothing and stops at its next wait for a key
// (`PosixTerminal::read`) until a continue finds the run in the foreground (`fg`). Stopping here instead,
// as a change of the settings from the background would, would hold up the ending signal a shell's
// `kill %1` sends just before its continue, which a handler holds off.
void take_terminal_back() {
    if (g_saved.active == 0 || ending_signal_waits()) {
        return;
    }
    // A stopped process group that was orphaned is continued by the system (after a hang-up, which a
    // run started with SIGHUP ignored never sees). Where that took the terminal with it, no shell can
    // bring the run to the foreground again, so rather than wait for ever it ends, the terminal left as
    // it was given back; a terminal kept, in the background, is judged at the next wait for a key
    // (`stop_was_refused`).
    if (terminal_lost()) {
        g_saved.orphaned = 1;
        return;
    }
    if (in_background()) {
        if (g_saved.given_up == 0) {
            g_saved.given_up = 1;
            (void)restore_steps();
        }
        return;
    }
    g_saved.given_up = 0;
    (void)set_attributes(g_saved.raw);
    (void)write_all_to_fd(g_saved.out_fd, kEnterSequence);
    g_saved.taken_back.store(true);
}

// A job's stop: the terminal is put back as the shell that takes it over expects it, then the process
// stops as it would have without the handler. Once it goes on (or did not stop: a stop is refused to a
// process group no shell controls) the terminal is taken back.
void give_up_and_stop(int signal_number) {
    const int saved = errno;
    if (g_saved.active != 0 && g_saved.given_up == 0) {
        g_saved.given_up = 1;
        (void)restore_steps();
    }
    stop_as_before(signal_number, g_saved.previous[terminal_keeper_index(signal_number)]);
    // The continue's own handler has taken the terminal back by now where it could; after a stop that
    // did not come it is taken here.
    if (g_saved.given_up != 0) {
        take_terminal_back();
    }
    errno = saved;
}

void take_back_on_continue(int) {
    const int saved = errno;
    g_saved.continues = g_saved.continues + 1;
    take_terminal_back();
    errno = saved;
}

void install_handlers() {
    // No ending signal breaks into a tear-down or a take-back; a call the stop or the continue breaks
    // into is made again (the set-up a continue wakes, a write of a frame), and those that are not made
    // again (a wait for a key) are asked again.
    for (std::size_t index = 0; index < std::size(kHandledSignals); ++index) {
        const int signal_number = kHandledSignals[index];
        g_saved.taken[index] = take_signal_over(signal_number,
                                                signal_number == SIGTSTP   ? give_up_and_stop
                                                : signal_number == SIGCONT ? take_back_on_continue
                                                                           : restore_and_reraise,
                                                g_saved.previous[index]);
    }
}

void remove_handlers() {
    for (std::size_t index = 0; index < std::size(kHandledSignals); ++index) {
        if (g_saved.taken[index]) {
            sigaction(kHandledSignals[index], &g_saved.previous[index], nullptr);
            g_saved.taken[index] = false;
        }
    }
}

// The terminal as it was, when it was taken; the first step that failed, or none. A terminal given up
// for a stop is as it was already, and may be another process group's now. Makes nothing, so that the
// guard's destructor can run it while an error (memory run out among them) unwinds.
const char* give_terminal_back() {
    if (g_saved.active == 0) {
        return nullptr;
    }
    g_saved.active = 0;
    const char* first = g_saved.given_up == 0 ? restore_steps() : nullptr;
    remove_handlers();
    g_saved.taken_back.store(false);
    return first;
}

// The run ends once its process group was found orphaned: by a continue that found the terminal lost
// (`take_terminal_back`), or, for a run that gave the terminal up, as it comes to wait for a key (an
// orphaned group is not stopped by SIGTTIN, and may have been orphaned while it ran, when no continue
// comes).
void end_if_orphaned() {
    if (g_saved.orphaned != 0 || (g_saved.given_up != 0 && terminal_lost())) {
        g_saved.orphaned = 1;
        throw Error(std::string(kOrphaned));
    }
}

}  // namespace

TerminalSize PosixTerminal::size() {
    winsize size{};
    if (ioctl(m_out, TIOCGWINSZ, &size) != 0) {
        throw Error(failure("cannot read the terminal's size"));
    }
    return TerminalSize{size.ws_col, size.ws_row};
}

void PosixTerminal::write(std::string_view bytes) {
    end_if_orphaned();
    // A terminal given up (a stop, a run continued in the background) is the shell's: nothing is drawn
    // on it, and the whole frame is drawn again once it is taken back.
    if (g_saved.given_up != 0) {
        return;
    }
    if (!write_all_to_fd(m_out, bytes)) {
        throw Error(failure("cannot write to the terminal"));
    }
}

std::string PosixTerminal::read(std::chrono::milliseconds timeout) {
    end_if_orphaned();
    if (g_saved.given_up != 0) {
        // The terminal is the shell's. In the background the job stops, as a read of the terminal would
        // stop it, until it is brought to the foreground, whose continue takes the terminal back; while
        // it is still given up (the stop ignored), the wait for a key is a wait for nothing. A stop
        // asked before that never came shows the job orphaned.
        if (in_background()) {
            if (stop_was_refused()) {
                g_saved.orphaned = 1;
            } else {
                stop_in_background();
            }
        }
        end_if_orphaned();
        if (g_saved.given_up != 0) {
            (void)::poll(nullptr, 0, static_cast<int>(timeout.count()));
            return {};
        }
    }
    pollfd poll_fd{m_in, POLLIN, 0};
    const int ready = ::poll(&poll_fd, 1, static_cast<int>(timeout.count()));
    if (ready < 0) {
        if (errno == EINTR) {
            return {};
        }
        throw Error(failure("cannot wait for the terminal"));
    }
    if (ready == 0) {
        return {};
    }
    char buffer[1024];
    const ssize_t count = ::read(m_in, buffer, sizeof buffer);
    if (count < 0) {
        if (errno == EINTR || errno == EAGAIN) {
            return {};
        }
        throw Error(failure("cannot read from the terminal"));
    }
    if (count == 0 && (poll_fd.revents & (POLLHUP | POLLERR)) != 0) {
        throw Error("the terminal was closed");
    }
    return std::string(buffer, static_cast<std::size_t>(count));
}

bool PosixTerminal::taken_back() {
    return g_saved.taken_back.exchange(false);
}

TerminalGuard::TerminalGuard(int in_fd, int out_fd) {
    g_saved.in_fd = in_fd;
    g_saved.out_fd = out_fd;
    int read = 0;
    do {
        read = tcgetattr(in_fd, &g_saved.attributes);
    } while (read != 0 && errno == EINTR);
    if (read != 0) {
        throw Error(failure("cannot read the terminal's settings"));
    }
    g_saved.raw = g_saved.attributes;
    cfmakeraw(&g_saved.raw);
    g_saved.given_up = 0;
    g_saved.taken_back.store(false);
    g_saved.controlling = tcgetpgrp(in_fd) > 0;
    g_saved.orphaned = 0;
    g_saved.stop_asked = false;
    install_handlers();
    g_saved.active = 1;
    // Started in the background (`tolv tui &`), the run stops here until it is brought to the
    // foreground, and the continue's own handler takes the terminal then.
    if (set_attributes(g_saved.raw) != 0) {
        const std::string message = failure("cannot enter raw mode");
        (void)restore();
        throw Error(message);
    }
    // Orphaned while stopped there, it has no shell to run in.
    if (g_saved.orphaned != 0) {
        (void)restore();
        throw Error(std::string(kOrphaned));
    }
    g_saved.given_up = 0;
    if (!write_all_to_fd(out_fd, kEnterSequence)) {
        const std::string message = failure("cannot prepare the terminal");
        (void)restore();
        throw Error(message);
    }
}

TerminalGuard::~TerminalGuard() {
    (void)give_terminal_back();
}

std::optional<std::string> TerminalGuard::restore() {
    const char* first = give_terminal_back();
    return first != nullptr ? std::optional<std::string>(first) : std::nullopt;
}

}  // namespace tolv::tui
