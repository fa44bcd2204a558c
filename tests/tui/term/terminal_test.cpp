// Frames and keys through the terminal interface: the in-memory twin for drawing and reading, and
// the real set-up and tear-down on a pseudo-terminal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "core/error.h"
#include "support/fake_terminal.h"
#include "support/terminal_screen.h"
#include "tui/term/posix_terminal.h"
#include "tui/term/widgets.h"

namespace tolv::tui {
namespace {

TEST(TuiScreen, ASecondIdenticalFrameWritesNothing) {
    test::FakeTerminal terminal({8, 2});
    Screen screen(terminal);
    const auto paint = [](Buffer& buffer) { buffer.set_string(0, 0, "hi", Style{}); };
    screen.draw(paint);
    EXPECT_NE(terminal.written(), "");
    terminal.clear_written();
    screen.draw(paint);
    EXPECT_EQ(terminal.written(), "");
    // A new size repaints everything.
    terminal.resize({9, 2});
    screen.draw(paint);
    EXPECT_TRUE(terminal.written().starts_with("\x1b[0m\x1b[2J")) << terminal.written();
    EXPECT_EQ(screen.last_frame().area(), (Rect{0, 0, 9, 2}));
}

// A terminal given up for a stop and taken back shows nothing of the last frame: the next one is
// drawn whole, even where nothing in it changed, and the one after it only with its changes again.
TEST(TuiScreen, AFrameAfterTheTerminalWasTakenBackIsDrawnWhole) {
    test::FakeTerminal terminal({8, 2});
    Screen screen(terminal);
    const auto paint = [](Buffer& buffer) { buffer.set_string(0, 0, "hi", Style{}); };
    screen.draw(paint);
    const std::string first = terminal.written();
    terminal.clear_written();
    terminal.take_back();
    screen.draw(paint);
    EXPECT_EQ(terminal.written(), first);
    EXPECT_TRUE(first.starts_with("\x1b[0m\x1b[2J")) << first;
    terminal.clear_written();
    screen.draw(paint);
    EXPECT_EQ(terminal.written(), "");
}

// Hangul as file names from some systems come, decomposed: a leading consonant, then a vowel and a final
// that a terminal draws on the consonant's two cells, and a vowel or final with no consonant before it,
// drawn on the cell before it. A terminal shows each frame as it was drawn, and after a frame of other
// text (whose cells alike are not written again) nothing of the earlier one is left.
TEST(TuiScreen, DecomposedHangulLeavesNoCellOfAnEarlierFrame) {
    const std::string hangeul = "\u1112\u1161\u11AB\u1100\u1173\u11AF";
    struct Case {
        const char* what;
        std::string first;
        std::string second;
    };
    const Case cases[] = {
        {"a decomposed name", hangeul + ".txt notes " + hangeul, "a.txt notes"},
        {"a syllable and a final", "\uAC00\u11A8 xyz \uAC00\u11A8\u11A8", "ab xyz"},
        {"a vowel after a letter", "a\u1161b c\u11AB", "a b c"},
        {"a vowel at a row's start", "\u1161xyz \u11A8\u1161", "xyz"},
        {"a final after a wide character", "\u6f22\u11A8z", "--z"},
        {"the later block's vowels and finals", "\u1100\uD7B0\uD7CBk \u1100\uD7C6\uD7FB", "x k"},
    };
    const auto paint = [](const std::string& text) {
        return [text](Buffer& buffer) {
            Paragraph paragraph;
            paragraph.lines = {Line(text)};
            paragraph.wrap = true;
            paragraph.render(buffer, buffer.area());
        };
    };
    for (const Case& each : cases) {
        test::FakeTerminal terminal({12, 3});
        test::TerminalScreen shown(12, 3);
        Screen screen(terminal);
        screen.draw(paint(each.first));
        shown.feed(terminal.written());
        EXPECT_EQ(shown.lines(), screen.last_frame().lines()) << each.what;
        terminal.clear_written();
        screen.draw(paint(each.second));
        shown.feed(terminal.written());
        EXPECT_EQ(shown.lines(), screen.last_frame().lines()) << each.what << ", then other text";
    }
    // The name's syllables take two columns each.
    test::FakeTerminal terminal({12, 1});
    Screen screen(terminal);
    screen.draw(paint(hangeul + ".txt"));
    EXPECT_EQ(screen.last_frame().lines(), std::vector<std::string>{hangeul + ".txt    "});
}

TEST(TuiKeyReader, KeysAcrossReadsAndTheLoneEscape) {
    test::FakeTerminal terminal({8, 2});
    terminal.type({"\x1b", "[A", "\x1b", "", "q"});
    KeyReader reader(terminal);
    EXPECT_EQ(reader.next(std::chrono::milliseconds(0)), KeyEvent::key(KeyCode::Up));
    EXPECT_EQ(reader.next(std::chrono::milliseconds(0)), KeyEvent::key(KeyCode::Esc));
    EXPECT_EQ(reader.next(std::chrono::milliseconds(0)), KeyEvent::character(U'q'));
    EXPECT_EQ(reader.next(std::chrono::milliseconds(0)), std::nullopt);
}

struct Pty {
    int master = -1;
    int slave = -1;
    Pty() { EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
    ~Pty() {
        close(master);
        close(slave);
    }
    std::string drain() const {
        std::string out;
        char buffer[256];
        pollfd fd{master, POLLIN, 0};
        while (poll(&fd, 1, 50) > 0) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }
    bool canonical() const {
        termios attributes{};
        tcgetattr(slave, &attributes);
        return (attributes.c_lflag & ICANON) != 0 && (attributes.c_lflag & ECHO) != 0;
    }
};

TEST(TuiTerminalGuard, PreparesAndRestoresTheTerminal) {
    Pty pty;
    ASSERT_TRUE(pty.canonical());
    {
        TerminalGuard guard(pty.slave, pty.slave);
        EXPECT_FALSE(pty.canonical());
        EXPECT_EQ(pty.drain(), kEnterSequence);
        EXPECT_EQ(guard.restore(), std::nullopt);
        EXPECT_TRUE(pty.canonical());
        EXPECT_EQ(pty.drain(), std::string(kLeaveScreenSequence) + std::string(kMouseOffSequence) +
                                   std::string(kShowCursorSequence));
        // Once only: the guard's end does not repeat it.
    }
    EXPECT_EQ(pty.drain(), "");

    // An exception on the way out still restores the terminal.
    try {
        TerminalGuard guard(pty.slave, pty.slave);
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(pty.canonical());
    EXPECT_TRUE(pty.drain().ends_with("\x1b[?25h"));
}

// A process that goes on after a stop finds the terminal as the shell left it, in its own settings:
// the guard takes it back (raw mode, the interface's screen and modes) and asks for the whole frame
// once. Given back, the guard no longer answers a continue.
TEST(TuiTerminalGuard, TakesTheTerminalBackWhenTheProcessGoesOn) {
    Pty pty;
    termios shells{};
    ASSERT_EQ(tcgetattr(pty.slave, &shells), 0);
    {
        TerminalGuard guard(pty.slave, pty.slave);
        PosixTerminal terminal(pty.slave, pty.slave);
        EXPECT_EQ(pty.drain(), kEnterSequence);
        EXPECT_FALSE(terminal.taken_back());

        ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &shells), 0);
        ASSERT_TRUE(pty.canonical());
        ASSERT_EQ(raise(SIGCONT), 0);
        EXPECT_FALSE(pty.canonical());
        EXPECT_EQ(pty.drain(), kEnterSequence);
        EXPECT_TRUE(terminal.taken_back());
        EXPECT_FALSE(terminal.taken_back());

        EXPECT_EQ(guard.restore(), std::nullopt);
        EXPECT_TRUE(pty.canonical());
        pty.drain();
        ASSERT_EQ(raise(SIGCONT), 0);
        EXPECT_TRUE(pty.canonical());
        EXPECT_EQ(pty.drain(), "");
        EXPECT_FALSE(terminal.taken_back());
    }
}

TEST(TuiTerminalGuard, ANonTerminalFailsBeforeAnythingIsWritten) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    EXPECT_THROW(TerminalGuard(pipe_fds[0], pipe_fds[1]), Error);
    close(pipe_fds[1]);
    char byte;
    EXPECT_EQ(::read(pipe_fds[0], &byte, 1), 0);
    close(pipe_fds[0]);
}

}  // namespace
}  // namespace tolv::tui
