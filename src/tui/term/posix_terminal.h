// The process's own terminal: raw mode, the alternate screen, mouse capture (SGR reports, so that
// mouse bytes are never read as keys) and a hidden cursor while the interface runs, and everything
// put back afterwards on every way out: a normal end, an exception (the guard's destructor) and
// an ending signal, SIGINT, SIGTERM, SIGHUP or SIGQUIT (a handler restores the terminal, then the
// signal takes its usual course; one ignored when the guard was made stays ignored). A job stopped by
// SIGTSTP from another process (the raw terminal sends none of its own) gives the terminal back the same
// way before it stops, and takes it again when it goes on in the foreground (SIGCONT, after any stop):
// raw mode, the alternate screen, mouse capture, and the next frame drawn whole. Gone on in the
// background (a shell's `bg`, or the continue after its `kill %1`) it leaves the terminal to the shell,
// draws nothing and stops again at its next wait for a key, until it is brought to the foreground; an
// ending signal that waits as it goes on ends it. Once its process group is orphaned while stopped or in
// the background (the shell that started it ended: a run with SIGHUP ignored outlives the hang-up), no
// shell can bring it back, and it ends with the terminal as it was given back: the terminal is no longer
// its controlling one, or the system refuses the job the stop it asks for at a wait for a key. A job
// under a shell that is still there, a launcher between them or not, is never judged so. The calls
// these handlers break into are made or asked again.
#pragma once

#include <optional>
#include <string>

#include "tui/term/terminal.h"

namespace tolv::tui {

inline constexpr std::string_view kEnterSequence = "\x1b[?1049h\x1b[?1000h\x1b[?1002h\x1b[?1006h\x1b[?25l";
inline constexpr std::string_view kLeaveScreenSequence = "\x1b[?1049l";
inline constexpr std::string_view kMouseOffSequence = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
inline constexpr std::string_view kShowCursorSequence = "\x1b[?25h";

// Reads standard input and writes standard output, which must be the terminal.
class PosixTerminal final : public TerminalIo {
public:
    PosixTerminal(int in_fd = 0, int out_fd = 1) : m_in(in_fd), m_out(out_fd) {}
    TerminalSize size() override;
    void write(std::string_view bytes) override;
    std::string read(std::chrono::milliseconds timeout) override;
    // Whether the guard took the terminal back after a stop since this was last asked.
    bool taken_back() override;

private:
    int m_in;
    int m_out;
};

// Prepares the terminal when made (raw mode, alternate screen, mouse capture, hidden cursor) and
// restores it when `restore` is called or the guard is destroyed. One guard at a time.
class TerminalGuard {
public:
    // Throws `Error` naming the step that failed; the steps already done stay done (the guard's
    // restore then undoes them on the way out).
    explicit TerminalGuard(int in_fd = 0, int out_fd = 1);
    ~TerminalGuard();
    TerminalGuard(const TerminalGuard&) = delete;
    TerminalGuard& operator=(const TerminalGuard&) = delete;

    // Runs all four steps of the tear-down (cooked mode, main screen, mouse off, cursor shown)
    // whatever fails, once; returns the first failure's message.
    std::optional<std::string> restore();
};

}  // namespace tolv::tui
