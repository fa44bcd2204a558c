#include "tui/term/posix_terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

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

// What the tear-down needs, kept where a signal handler can reach it.
struct SavedTerminal {
    termios attributes{};
    int in_fd = 0;
    int out_fd = 1;
    volatile std::sig_atomic_t active = 0;
    // What each ending signal (`kEndingSignals`, in its order) did before the guard, and whether the
    // guard took it over: one ignored stays ignored.
    struct sigaction previous[std::size(kEndingSignals)] {};
    bool taken[std::size(kEndingSignals)] = {};
};

SavedTerminal g_saved;

// The four steps; each runs whatever the others did. Only async-signal-safe calls.
const char* restore_steps() {
    const char* first = nullptr;
    if (tcsetattr(g_saved.in_fd, TCSADRAIN, &g_saved.attributes) != 0) {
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
    return first;
}

void restore_and_reraise(int signal_number) {
    if (g_saved.active != 0) {
        g_saved.active = 0;
        (void)restore_steps();
    }
    for (std::size_t index = 0; index < std::size(kEndingSignals); ++index) {
        if (kEndingSignals[index] == signal_number) {
            sigaction(signal_number, &g_saved.previous[index], nullptr);
        }
    }
    raise(signal_number);
}

void install_handlers() {
    struct sigaction action {};
    action.sa_handler = restore_and_reraise;
    // No second ending signal breaks into the tear-down.
    sigemptyset(&action.sa_mask);
    add_ending_signals(action.sa_mask);
    action.sa_flags = 0;
    for (std::size_t index = 0; index < std::size(kEndingSignals); ++index) {
        struct sigaction& previous = g_saved.previous[index];
        g_saved.taken[index] = sigaction(kEndingSignals[index], nullptr, &previous) == 0 &&
                               previous.sa_handler != SIG_IGN &&
                               sigaction(kEndingSignals[index], &action, nullptr) == 0;
    }
}

void remove_handlers() {
    for (std::size_t index = 0; index < std::size(kEndingSignals); ++index) {
        if (g_saved.taken[index]) {
            sigaction(kEndingSignals[index], &g_saved.previous[index], nullptr);
            g_saved.taken[index] = false;
        }
    }
}

// The terminal as it was, when it was taken; the first step that failed, or none. Makes nothing, so that
// the guard's destructor can run it while an error (memory run out among them) unwinds.
const char* give_terminal_back() {
    if (g_saved.active == 0) {
        return nullptr;
    }
    g_saved.active = 0;
    const char* first = restore_steps();
    remove_handlers();
    return first;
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
    if (!write_all_to_fd(m_out, bytes)) {
        throw Error(failure("cannot write to the terminal"));
    }
}

std::string PosixTerminal::read(std::chrono::milliseconds timeout) {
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

TerminalGuard::TerminalGuard(int in_fd, int out_fd) {
    g_saved.in_fd = in_fd;
    g_saved.out_fd = out_fd;
    if (tcgetattr(in_fd, &g_saved.attributes) != 0) {
        throw Error(failure("cannot read the terminal's settings"));
    }
    install_handlers();
    g_saved.active = 1;
    termios raw = g_saved.attributes;
    cfmakeraw(&raw);
    if (tcsetattr(in_fd, TCSADRAIN, &raw) != 0) {
        const std::string message = failure("cannot enter raw mode");
        (void)restore();
        throw Error(message);
    }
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
