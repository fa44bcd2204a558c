// `tolv tui` on a pseudo-terminal of 120×40 against the fake server: a small screen model rebuilds
// the grid from what the program writes (cursor moves, SGR, erasing, the alternate screen, mouse and
// cursor modes), and the test types keys and polls the grid until what it waits for shows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>

#include "core/output/terminal_text.h"
#include "core/output/unicode_text.h"
#include "fake_server/fake_server.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

constexpr int kColumns = 120;
constexpr int kRows = 40;
// What the program writes as it takes the terminal: the alternate screen, mouse capture, no cursor;
// and as it gives it back: the main screen, mouse capture off and the cursor shown, in that order.
constexpr std::string_view kEnterSequenceForTest = "\x1b[?1049h\x1b[?1000h\x1b[?1002h\x1b[?1006h\x1b[?25l";
constexpr std::string_view kRestoreSequenceForTest = "\x1b[?1049l\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?25h";

// What a terminal shows after the bytes written to it. Colours are read and dropped: the tests look
// at text, at the screen in use and at the modes.
class ScreenModel {
public:
    ScreenModel() : m_main(blank()), m_alternate(blank()) {}

    void feed(std::string_view bytes) {
        m_pending.append(bytes);
        std::size_t pos = 0;
        while (pos < m_pending.size()) {
            const std::size_t used = step(std::string_view(m_pending).substr(pos));
            if (used == 0) {
                break;  // an unfinished sequence waits for its rest
            }
            pos += used;
        }
        m_pending.erase(0, pos);
    }

    std::string row(int y) const {
        std::string text;
        for (const std::string& cell : grid()[static_cast<std::size_t>(y)]) {
            text += cell;
        }
        return text;
    }
    bool shows(std::string_view needle) const {
        for (int y = 0; y < kRows; ++y) {
            if (row(y).find(needle) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    std::string dump() const {
        std::string text;
        for (int y = 0; y < kRows; ++y) {
            text += row(y) + "\n";
        }
        return text;
    }

    bool alternate = false;
    bool cursor_visible = true;
    bool mouse_capture = false;

private:
    using Grid = std::vector<std::vector<std::string>>;

    static Grid blank() { return Grid(kRows, std::vector<std::string>(kColumns, " ")); }
    Grid& grid() { return alternate ? m_alternate : m_main; }
    const Grid& grid() const { return alternate ? m_alternate : m_main; }

    // Takes one character or one sequence from the front of `text`; 0 when it is not complete yet.
    std::size_t step(std::string_view text) {
        const char first = text[0];
        if (first == '\x1b') {
            if (text.size() < 2) {
                return 0;
            }
            if (text[1] != '[') {
                return 2;
            }
            std::size_t end = 2;
            while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7e)) {
                ++end;
            }
            if (end == text.size()) {
                return 0;
            }
            control(text.substr(2, end - 2), text[end]);
            return end + 1;
        }
        if (first == '\r') {
            m_x = 0;
            return 1;
        }
        if (first == '\n') {
            m_y = std::min(m_y + 1, kRows - 1);
            return 1;
        }
        const Utf8Step character = decode_utf8_at(text, 0);
        if (!character.valid && text.size() < 4 && static_cast<unsigned char>(first) >= 0xc0) {
            return 0;
        }
        const std::string symbol(text.substr(0, character.length));
        const int width = static_cast<int>(display_width(symbol));
        if (m_x < kColumns) {
            grid()[static_cast<std::size_t>(m_y)][static_cast<std::size_t>(m_x)] = symbol;
            for (int i = 1; i < width && m_x + i < kColumns; ++i) {
                grid()[static_cast<std::size_t>(m_y)][static_cast<std::size_t>(m_x + i)] = "";
            }
        }
        m_x = std::min(m_x + width, kColumns);
        return character.length;
    }

    void control(std::string_view params, char final) {
        if (params.starts_with('?')) {
            const bool on = final == 'h';
            for (const std::string_view mode : split(params.substr(1))) {
                if (mode == "1049") {
                    alternate = on;
                    if (on) {
                        m_alternate = blank();
                    }
                } else if (mode == "25") {
                    cursor_visible = on;
                } else if (mode == "1000" || mode == "1002" || mode == "1006") {
                    mouse_capture = on;
                }
            }
            return;
        }
        const std::vector<std::string_view> parts = split(params);
        const auto number = [&](std::size_t i, int fallback) {
            return i < parts.size() && !parts[i].empty() ? std::atoi(std::string(parts[i]).c_str()) : fallback;
        };
        switch (final) {
            case 'H':
            case 'f':
                m_y = std::clamp(number(0, 1) - 1, 0, kRows - 1);
                m_x = std::clamp(number(1, 1) - 1, 0, kColumns - 1);
                break;
            case 'A':
                m_y = std::max(m_y - number(0, 1), 0);
                break;
            case 'B':
                m_y = std::min(m_y + number(0, 1), kRows - 1);
                break;
            case 'C':
                m_x = std::min(m_x + number(0, 1), kColumns - 1);
                break;
            case 'D':
                m_x = std::max(m_x - number(0, 1), 0);
                break;
            case 'G':
                m_x = std::clamp(number(0, 1) - 1, 0, kColumns - 1);
                break;
            case 'J':
                erase_display(number(0, 0));
                break;
            case 'K':
                erase_line(number(0, 0));
                break;
            default:
                break;  // 'm' (SGR) and the rest change no text
        }
    }

    void erase_display(int how) {
        if (how == 2 || how == 3) {
            grid() = blank();
            return;
        }
        erase_line(how);
        for (int y = how == 0 ? m_y + 1 : 0; y < (how == 0 ? kRows : m_y); ++y) {
            grid()[static_cast<std::size_t>(y)].assign(kColumns, " ");
        }
    }

    void erase_line(int how) {
        auto& line = grid()[static_cast<std::size_t>(m_y)];
        const int from = how == 0 ? m_x : 0;
        const int to = how == 1 ? m_x + 1 : kColumns;
        for (int x = from; x < to && x < kColumns; ++x) {
            line[static_cast<std::size_t>(x)] = " ";
        }
    }

    static std::vector<std::string_view> split(std::string_view text) {
        std::vector<std::string_view> parts;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == ';') {
                parts.push_back(text.substr(start, i - start));
                start = i + 1;
            }
        }
        return parts;
    }

    Grid m_main;
    Grid m_alternate;
    int m_x = 0;
    int m_y = 0;
    std::string m_pending;
};

// How the program is started on its terminal: as the terminal's session leader, the way forkpty starts
// it, or as a shell starts a job: in a process group of its own, in the foreground (or in the background,
// as `tolv tui &`), under a process that stays the session's leader and hands the terminal over when the
// test asks (`shell`). Only a job stops: a stop sent to a process group that no shell controls is refused
// by the system.
enum class StartedAs { SessionLeader, ShellJob, BackgroundJob };

// What the test asks of the shell of a job: take the terminal back (as a shell does when its job stops),
// bring the job to the foreground and continue it (`fg`), or end without a word to the job (a shell that
// exits leaving a stopped job).
enum class ShellAct : char { TakeTerminal = 'b', Foreground = 'f', Exit = 'x' };

// How the shell of a job starts it beyond `StartedAs`: with SIGHUP ignored (`nohup`, `trap '' HUP`),
// from an inner shell (a shell started from the session's), whose end leaves the terminal to the
// session's leader, and through a launcher: a wrapper script in the job, the interface's parent, that
// waits for it and ends with its exit code.
struct JobSetup {
    bool hangup_ignored = false;
    bool inner_shell = false;
    bool launcher = false;
};

// `tolv tui` running on a pseudo-terminal; the test holds the terminal's other end and a handle on
// the terminal itself, so its settings can be read after the program has gone.
class TuiProcess {
public:
    // `words`: what follows `tui` on the command line.
    explicit TuiProcess(const std::string& base_url, const std::vector<std::string>& words = {},
                        StartedAs started_as = StartedAs::SessionLeader, JobSetup setup = {}) {
        winsize size{};
        size.ws_col = kColumns;
        size.ws_row = kRows;
        const std::string home = test::make_temp_dir();
        std::vector<std::string> env{"HOME=" + home, "TOLV_API_URL=" + base_url, "TOLV_NO_UPDATE_NOTICE=1",
                                     "PATH=/usr/bin:/bin", "TERM=xterm-256color"};
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name)) {
                env.push_back(std::string(name) + "=" + value);
            }
        }
        std::vector<std::string> args{"tui"};
        args.insert(args.end(), words.begin(), words.end());
        if (setup.launcher) {
            // The script's last command is its own, so the shell forks the program instead of becoming it.
            args.insert(args.begin(), {"-c", "\"$0\" \"$@\"; exit $?", TOLV_BINARY});
        }
        const test::ExecLine line(setup.launcher ? "/bin/sh" : TOLV_BINARY, std::move(args), std::move(env));
        m_launcher = setup.launcher;
        const bool job = started_as != StartedAs::SessionLeader;
        int job_pipe[2] = {-1, -1};
        int command_pipe[2] = {-1, -1};
        if (job) {
            EXPECT_EQ(pipe2(job_pipe, O_CLOEXEC), 0);
            EXPECT_EQ(pipe2(command_pipe, O_CLOEXEC), 0);
        }
        m_pid = forkpty(&m_master, nullptr, nullptr, &size);
        if (m_pid == 0) {
            if (job && setup.inner_shell) {
                lead_an_inner_shell(line, job_pipe[1], command_pipe[0], setup.hangup_ignored);
            }
            if (job) {
                run_as_shell_job(line, job_pipe[1], command_pipe[0], started_as == StartedAs::ShellJob,
                                 setup.hangup_ignored);
            }
            line.exec();
        }
        if (job) {
            close(command_pipe[0]);
            m_commands = command_pipe[1];
            close(job_pipe[1]);
            if (read(job_pipe[0], &m_job, sizeof m_job) != static_cast<ssize_t>(sizeof m_job)) {
                ADD_FAILURE() << "the job's process id did not come";
                m_job = -1;
            }
            m_stops = job_pipe[0];
        }
        m_terminal = open(ptsname(m_master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }

    ~TuiProcess() {
        if (m_job > 0) {
            kill(m_job, SIGKILL);
        }
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_terminal);
        close(m_master);
        for (const int fd : {m_commands, m_stops}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }

    // Reads what the program wrote until `done` holds of the screen; false after the timeout.
    bool wait_for(const std::function<bool(const ScreenModel&)>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done(screen)) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            read_some(50);
        }
        return true;
    }
    bool wait_for_text(std::string_view text) {
        return wait_for([&](const ScreenModel& model) { return model.shows(text); });
    }

    void type(std::string_view keys) {
        ASSERT_EQ(write(m_master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // To the program; through a launcher, to every process of its job, as a shell's `kill %1` and `bg`
    // send them.
    void signal(int number) {
        if (m_launcher) {
            killpg(m_job, number);
        } else {
            kill(m_job > 0 ? m_job : m_pid, number);
        }
    }
    void shell(ShellAct act) {
        const char command = static_cast<char>(act);
        ASSERT_EQ(write(m_commands, &command, 1), 1);
    }

    // The signal that stopped the job next, as its shell saw it; 0 when none did within the time.
    int next_stop() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd stop{m_stops, POLLIN, 0};
            if (poll(&stop, 1, 20) > 0) {
                char signal_number = 0;
                return read(m_stops, &signal_number, 1) == 1 ? signal_number : 0;
            }
            read_some(0);
        }
        return 0;
    }

    // The program's state as the system reports it ('T' while stopped); '?' when it cannot be read.
    char state() const {
        std::ifstream stat("/proc/" + std::to_string(m_job > 0 ? m_job : m_pid) + "/stat");
        const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t end = line.rfind(") ");
        return end == std::string::npos || end + 2 >= line.size() ? '?' : line[end + 2];
    }

    // Reads whatever the program has written and nothing is waiting for.
    void drain() {
        while (read_some(100)) {
        }
    }

    // Waits for the program to end, reading its last output; the wait status.
    int finish() {
        const int status = reap(m_pid);
        m_pid = -1;
        m_job = -1;
        return status;
    }

    // Waits for the job that its shell left behind, which the test process adopted (`AdoptsOrphans`);
    // the job's own wait status.
    int finish_orphaned_job() {
        const int status = reap(m_job, true);
        m_job = -1;
        return status;
    }

    // The process group the terminal's foreground is given to.
    pid_t foreground() const { return tcgetpgrp(m_master); }
    // The job's own, when it runs as one.
    pid_t job() const { return m_job; }
    // The shell's, which leads the session.
    pid_t shell_group() const { return m_pid; }

    termios settings() const {
        termios now{};
        EXPECT_EQ(tcgetattr(m_terminal, &now), 0);
        return now;
    }

    ScreenModel screen;
    std::string output;

private:
    // In the child forkpty made, the session's leader: starts the program as a job in the foreground or
    // the background (telling the test its process id through `job_pipe`, then the signal of each stop
    // of the job, one byte each), hands the terminal over as the test asks through `commands`, and ends
    // as the job ends, with its exit code or 128 and the signal that ended it. Allocates nothing.
    [[noreturn]] static void run_as_shell_job(const test::ExecLine& line, int job_pipe, int commands,
                                              bool foreground, bool hangup_ignored) {
        // A process group not in the foreground may take the terminal while SIGTTOU is held off.
        sigset_t ttou;
        sigset_t before;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        const pid_t job = fork();
        if (job == 0) {
            if (hangup_ignored) {
                ::signal(SIGHUP, SIG_IGN);
            }
            setpgid(0, 0);
            if (foreground) {
                sigprocmask(SIG_BLOCK, &ttou, &before);
                tcsetpgrp(0, getpid());
                sigprocmask(SIG_SETMASK, &before, nullptr);
            }
            line.exec();
        }
        if (job < 0 || write(job_pipe, &job, sizeof job) != static_cast<ssize_t>(sizeof job)) {
            _exit(127);
        }
        setpgid(job, job);
        sigprocmask(SIG_BLOCK, &ttou, nullptr);
        int status = 0;
        for (;;) {
            const pid_t changed = waitpid(job, &status, WNOHANG | WUNTRACED);
            if (changed == job && WIFSTOPPED(status)) {
                const char stop = static_cast<char>(WSTOPSIG(status));
                if (write(job_pipe, &stop, 1) != 1) {
                    _exit(127);
                }
                continue;
            }
            if (changed == job) {
                break;
            }
            if (changed < 0 && errno != EINTR) {
                _exit(127);
            }
            pollfd asked{commands, POLLIN, 0};
            if (poll(&asked, 1, 20) <= 0) {
                continue;
            }
            char command = 0;
            if (read(commands, &command, 1) != 1) {
                commands = -1;  // the test is done asking; poll passes over it
            } else if (command == static_cast<char>(ShellAct::TakeTerminal)) {
                tcsetpgrp(0, getpgrp());
            } else if (command == static_cast<char>(ShellAct::Foreground)) {
                tcsetpgrp(0, job);
                killpg(job, SIGCONT);
            } else if (command == static_cast<char>(ShellAct::Exit)) {
                _exit(0);
            }
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }

    // In the child forkpty made, the session's leader: starts an inner shell in a process group of its
    // own, which runs the job as `run_as_shell_job` does; once the inner shell has ended, takes the
    // terminal as a shell does when its child ends, and stays. Allocates nothing.
    [[noreturn]] static void lead_an_inner_shell(const test::ExecLine& line, int job_pipe, int commands,
                                                 bool hangup_ignored) {
        const pid_t inner = fork();
        if (inner == 0) {
            setpgid(0, 0);
            run_as_shell_job(line, job_pipe, commands, true, hangup_ignored);
        }
        close(job_pipe);
        close(commands);
        if (inner < 0) {
            _exit(127);
        }
        setpgid(inner, inner);
        int status = 0;
        while (waitpid(inner, &status, 0) < 0 && errno == EINTR) {
        }
        sigset_t ttou;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        sigprocmask(SIG_BLOCK, &ttou, nullptr);
        tcsetpgrp(0, getpgrp());
        for (;;) {
            pause();
        }
    }

    // Waits for `pid` to end, reading what the program writes meanwhile and after; its wait status.
    // `adopted`: `pid` becomes the test's child only once its parent has ended.
    int reap(pid_t pid, bool adopted = false) {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            const pid_t ended = waitpid(pid, &status, WNOHANG);
            if (ended == pid || (ended < 0 && !(adopted && errno == ECHILD))) {
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                ADD_FAILURE() << "the program did not end\n" << screen.dump();
                return -1;
            }
            read_some(20);
        }
        while (read_some(0)) {
        }
        return status;
    }

    bool read_some(int wait_ms) {
        pollfd fd{m_master, POLLIN, 0};
        if (poll(&fd, 1, wait_ms) <= 0) {
            return false;
        }
        char buffer[8192];
        const ssize_t n = read(m_master, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        output.append(buffer, static_cast<std::size_t>(n));
        screen.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        return true;
    }

    pid_t m_pid = -1;
    pid_t m_job = -1;  // the program (or its launcher), when it runs as a job under m_pid
    bool m_launcher = false;
    int m_commands = -1;  // to the shell of the job
    int m_stops = -1;     // from the shell of the job
    int m_master = -1;
    int m_terminal = -1;
};

// The status bar is the last row of the frame.
bool status_reads(const ScreenModel& screen, std::string_view text) {
    return screen.row(kRows - 1).find(text) != std::string::npos;
}

// The list row carrying the selection mark, from the mark on, trailing blanks and border left out.
std::string selected_row(const ScreenModel& screen) {
    for (int y = 0; y < kRows; ++y) {
        std::string row = screen.row(y);
        const std::size_t mark = row.find("\u2502\u258c ");
        if (mark == std::string::npos) {
            continue;
        }
        row = row.substr(mark + std::string_view("\u2502").size());
        row = row.substr(0, row.find("\u2502"));
        while (row.ends_with(' ')) {
            row.pop_back();
        }
        return row;
    }
    return "";
}

// The terminal as before the program: the main screen, mouse capture off, the cursor shown, cooked.
void expect_terminal_as_before(const TuiProcess& tui) {
    EXPECT_FALSE(tui.screen.alternate);
    EXPECT_FALSE(tui.screen.mouse_capture);
    EXPECT_TRUE(tui.screen.cursor_visible);
    const termios settings = tui.settings();
    EXPECT_NE(settings.c_lflag & ICANON, 0u);
    EXPECT_NE(settings.c_lflag & ECHO, 0u);
}

void expect_restored(const TuiProcess& tui) {
    // Main screen, mouse capture off and the cursor shown, in that order, as the last bytes written.
    EXPECT_TRUE(tui.output.ends_with(kRestoreSequenceForTest))
        << testing::PrintToString(tui.output.substr(tui.output.size() > 80 ? tui.output.size() - 80 : 0));
    expect_terminal_as_before(tui);
}

void script_alpha(FakeServer& server) {
    const Json alpha = Json::parse(R"({"memories":[{"id":"m1","title":"Alpha","content":"alpha body",
                                       "created_at":"2026-01-02T03:04:05"}],"pagination":{"total":1}})");
    server.on("GET", "/health", FakeReply::json(200, {{"status", "ok"}}));
    server.on("GET", "/stats", FakeReply::json(200, {{"memory_count", 1}, {"top_source", "cli"}}));
    // The Dashboard's recent memories, the Memories page, and the page after the delete.
    server.on("GET", "/memories", FakeReply::json(200, alpha));
    server.on("GET", "/memories", FakeReply::json(200, alpha));
    server.on("GET", "/memories", FakeReply::json(200, Json::parse(R"({"memories":[],"pagination":{"total":0}})")));
    server.on("DELETE", "/memories/m1", FakeReply::json(200, {{"deleted", true}}));
}

TEST(TuiTerminal, BrowseDeleteAndQuit) {
    FakeServer server;
    script_alpha(server);
    TuiProcess tui(server.base_url());

    ASSERT_TRUE(tui.wait_for([](const ScreenModel& screen) {
        return screen.shows("AI that remembers your world  /  local") && screen.shows("\u25cf online");
    })) << tui.screen.dump();
    EXPECT_TRUE(tui.screen.alternate);
    EXPECT_TRUE(tui.screen.mouse_capture);
    EXPECT_FALSE(tui.screen.cursor_visible);
    EXPECT_EQ(tui.settings().c_lflag & (ICANON | ECHO), 0u);

    tui.type("2");
    ASSERT_TRUE(tui.wait_for([](const ScreenModel& screen) {
        return status_reads(screen, "1-1 of 1") && selected_row(screen).ends_with(" Alpha");
    })) << tui.screen.dump();

    tui.type("d");
    ASSERT_TRUE(tui.wait_for_text("Delete this memory?")) << tui.screen.dump();

    tui.type("y");
    ASSERT_TRUE(tui.wait_for([](const ScreenModel& screen) {
        return status_reads(screen, "Deleted \u00b7 list refreshed");
    })) << tui.screen.dump();
    EXPECT_EQ(server.requests_to("DELETE", "/memories/m1").size(), 1u);

    tui.type("q");
    const int status = tui.finish();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expect_restored(tui);

    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.header("x-tolv-space-protocol"), "exact-v1") << request.target;
        EXPECT_EQ(request.header("X-Tolv-Client"), std::nullopt) << request.target;
    }
}

// The interface running, `signal_number` sent: the program ends by that signal with the terminal put back.
void ends_by_signal_restoring_the_terminal(int signal_number) {
    FakeServer server;
    script_alpha(server);
    server.allow_unused_replies();
    TuiProcess tui(server.base_url());
    ASSERT_TRUE(tui.wait_for_text("\u25cf online")) << tui.screen.dump();
    EXPECT_EQ(tui.settings().c_lflag & (ICANON | ECHO), 0u);

    tui.signal(signal_number);
    const int status = tui.finish();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    expect_restored(tui);
}

TEST(TuiTerminal, SigtermRestoresTheTerminal) {
    ends_by_signal_restoring_the_terminal(SIGTERM);
}

struct TuiSignalCase {
    const char* name;
    int signal_number;
};

class TuiEndingSignalTest : public ::testing::TestWithParam<TuiSignalCase> {};

// The other signals that end a run (a raw terminal sends no interrupt or quit of its own, but another
// process may; and any signal whose default action ends a process) put the terminal back as well.
TEST_P(TuiEndingSignalTest, RestoresTheTerminal) {
    const test::NoCoreDumps no_core_dumps;
    ends_by_signal_restoring_the_terminal(GetParam().signal_number);
}

INSTANTIATE_TEST_SUITE_P(Signals, TuiEndingSignalTest,
                         ::testing::Values(TuiSignalCase{"HangUp", SIGHUP}, TuiSignalCase{"Quit", SIGQUIT},
                                           TuiSignalCase{"Interrupt", SIGINT}, TuiSignalCase{"User1", SIGUSR1},
                                           TuiSignalCase{"Alarm", SIGALRM}, TuiSignalCase{"Abort", SIGABRT}),
                         [](const auto& info) { return std::string(info.param.name); });

// The interface on show again, whole: the alternate screen (which a terminal blanks as it enters it)
// holds the frame, with the mouse captured and the cursor hidden, in raw mode.
bool shows_the_whole_frame(const TuiProcess& tui) {
    return tui.screen.alternate && tui.screen.mouse_capture && !tui.screen.cursor_visible &&
           tui.screen.shows("AI that remembers your world") && tui.screen.shows("\u25cf online") &&
           (tui.settings().c_lflag & (ICANON | ECHO)) == 0;
}

// `q` typed alone (no line to end: the terminal is raw) ends the program with 0, the terminal put back.
void quits_restoring_the_terminal(TuiProcess& tui) {
    tui.type("q");
    const int status = tui.finish();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expect_restored(tui);
}

// A job stopped by SIGTSTP from another process (`kill -TSTP`) leaves the terminal to its shell as it
// found it before it stops; when it goes on (`fg`), it takes the terminal back, draws the whole frame
// again and reads keys one by one as before.
TEST(TuiTerminal, AStoppedJobGivesTheTerminalBackAndRedrawsWhenItGoesOn) {
    FakeServer server;
    script_alpha(server);
    server.allow_unused_replies();
    TuiProcess tui(server.base_url(), {}, StartedAs::ShellJob);
    ASSERT_TRUE(tui.wait_for([&](const ScreenModel&) { return shows_the_whole_frame(tui); })) << tui.screen.dump();

    tui.signal(SIGTSTP);
    ASSERT_TRUE(tui.wait_for([&](const ScreenModel&) { return tui.state() == 'T'; })) << tui.state();
    tui.drain();
    expect_restored(tui);
    EXPECT_EQ(tui.state(), 'T');

    const std::size_t before_continue = tui.output.size();
    tui.signal(SIGCONT);
    ASSERT_TRUE(tui.wait_for([&](const ScreenModel&) { return shows_the_whole_frame(tui); })) << tui.screen.dump();
    EXPECT_TRUE(tui.output.substr(before_continue).starts_with(kEnterSequenceForTest))
        << testing::PrintToString(tui.output.substr(before_continue, 80));

    quits_restoring_the_terminal(tui);
}

// A stop the system refuses (the program leads its session, and no shell controls its process group)
// leaves the interface running: the terminal given back is taken back at once and the frame redrawn.
TEST(TuiTerminal, AStopThatIsRefusedLeavesTheInterfaceRunning) {
    FakeServer server;
    script_alpha(server);
    server.allow_unused_replies();
    TuiProcess tui(server.base_url());
    ASSERT_TRUE(tui.wait_for([&](const ScreenModel&) { return shows_the_whole_frame(tui); })) << tui.screen.dump();

    const std::size_t before_stop = tui.output.size();
    tui.signal(SIGTSTP);
    const std::string given_back_and_taken = std::string(kRestoreSequenceForTest) + std::string(kEnterSequenceForTest);
    ASSERT_TRUE(tui.wait_for([&](const ScreenModel&) {
        return tui.output.find(given_back_and_taken, before_stop) != std::string::npos && shows_the_whole_frame(tui);
    })) << testing::PrintToString(tui.output.substr(before_stop, 160));
    EXPECT_NE(tui.state(), 'T');
    quits_restoring_the_terminal(tui);
}

// The interface running as a job in the foreground, its whole frame shown, then stopped by a SIGTSTP
// another process sends (`kill -TSTP`).
void stop_the_job(TuiProcess& tui) {
    ASSERT_TRUE(tui.wait_for([&](const ScreenModel&) { return shows_the_whole_frame(tui); })) << tui.screen.dump();
    tui.signal(SIGTSTP);
    ASSERT_EQ(tui.next_stop(), SIGTSTP);
}

// Started in the background (`tolv tui &`), the interface stops as it asks the terminal for its raw
// mode; brought to the foreground (`fg`), it takes the terminal and runs as ever.
TEST(TuiTerminal, StartedInTheBackgroundItRunsOnceBroughtToTheForeground) {
    FakeServer server;
    script_alpha(server);
    server.allow_unused_replies();
    TuiProcess tui(server.base_url(), {}, StartedAs::BackgroundJob);
    ASSERT_EQ(tui.next_stop(), SIGTTOU);
    EXPECT_EQ(tui.foreground(), tui.shell_group());

    tui.shell(ShellAct::Foreground);
    ASSERT_TRUE(tui.wait_for([&](const ScreenModel&) { return shows_the_whole_frame(tui); }))
        << tui.screen.dump() << testing::PrintToString(tui.output);
    quits_restoring_the_terminal(tui);
}

// Stopped, with its shell holding the terminal again, then continued in the background (`bg`) `rounds`
// times: the interface leaves the terminal as the shell has it, drawing nothing on it, and stops as it
// waits for a key, until it is brought to the foreground, where it draws the whole frame again; no
// error is said on the way. Then `q` ends it.
void continued_in_the_background_then_brought_forward(TuiProcess& tui, int rounds) {
    ASSERT_NO_FATAL_FAILURE(stop_the_job(tui));
    tui.shell(ShellAct::TakeTerminal);
    ASSERT_TRUE(tui.wait_for([&](const ScreenModel&) { return tui.foreground() == tui.shell_group(); }));
    tui.drain();
    expect_restored(tui);

    const std::size_t before_continue = tui.output.size();
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        tui.signal(SIGCONT);
        ASSERT_EQ(tui.next_stop(), SIGTTIN);
        tui.drain();
        EXPECT_EQ(tui.output.substr(before_continue), "");
        EXPECT_NE(tui.settings().c_lflag & ICANON, 0u);
    }

    tui.shell(ShellAct::Foreground);
    ASSERT_TRUE(tui.wait_for([&](const ScreenModel&) { return shows_the_whole_frame(tui); }))
        << tui.screen.dump() << testing::PrintToString(tui.output.substr(before_continue));
    EXPECT_TRUE(tui.output.substr(before_continue).starts_with(kEnterSequenceForTest))
        << testing::PrintToString(tui.output.substr(before_continue, 80));
    EXPECT_EQ(tui.output.find("error:", before_continue), std::string::npos);
    quits_restoring_the_terminal(tui);
}

TEST(TuiTerminal, ContinuedInTheBackgroundItDrawsNothingUntilBroughtForward) {
    FakeServer server;
    script_alpha(server);
    server.allow_unused_replies();
    TuiProcess tui(server.base_url(), {}, StartedAs::ShellJob);
    continued_in_the_background_then_brought_forward(tui, 1);
}

// Started by a launcher (a wrapper script that is its parent), the whole job stopped (`kill -TSTP %1`)
// and continued in the background (`bg`), twice: the shell is still there, so the interface is no
// orphan, and `fg` brings it back; its end is the launcher's.
TEST(TuiTerminal, AJobOfALauncherContinuedInTheBackgroundComesBackWithFg) {
    FakeServer server;
    script_alpha(server);
    server.allow_unused_replies();
    TuiProcess tui(server.base_url(), {}, StartedAs::ShellJob, JobSetup{false, false, true});
    continued_in_the_background_then_brought_forward(tui, 2);
}

// A stopped interface that a shell's `kill %1` reaches (SIGTERM, then SIGCONT): however it was stopped
// and whoever holds the terminal, it ends by the SIGTERM (its shell exits with 143) with the terminal
// as it was before it started.
struct StoppedJobCase {
    const char* name;
    StartedAs started_as;  // a job in the foreground is stopped by SIGTSTP, one in the background by its set-up
    bool shell_holds_terminal;
};

class TuiStoppedJobTest : public ::testing::TestWithParam<StoppedJobCase> {};

TEST_P(TuiStoppedJobTest, EndsOnAShellsKillWithTheTerminalRestored) {
    const StoppedJobCase& row = GetParam();
    FakeServer server;
    script_alpha(server);
    server.allow_unused_replies();
    TuiProcess tui(server.base_url(), {}, row.started_as);
    if (row.started_as == StartedAs::ShellJob) {
        ASSERT_NO_FATAL_FAILURE(stop_the_job(tui));
    } else {
        ASSERT_EQ(tui.next_stop(), SIGTTOU);
    }
    if (row.shell_holds_terminal && tui.foreground() != tui.shell_group()) {
        tui.shell(ShellAct::TakeTerminal);
    }
    const pid_t holder = row.shell_holds_terminal ? tui.shell_group() : tui.job();
    ASSERT_TRUE(tui.wait_for([&](const ScreenModel&) { return tui.foreground() == holder; }));

    tui.signal(SIGTERM);
    tui.signal(SIGCONT);
    const int status = tui.finish();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    expect_restored(tui);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, TuiStoppedJobTest,
    ::testing::Values(StoppedJobCase{"StoppedWhileHoldingTheTerminal", StartedAs::ShellJob, false},
                      StoppedJobCase{"StoppedAndTheShellTookTheTerminal", StartedAs::ShellJob, true},
                      StoppedJobCase{"StartedInTheBackground", StartedAs::BackgroundJob, true}),
    [](const auto& info) { return std::string(info.param.name); });

// While it lives, the processes orphaned under the test process are its children, so that it can wait
// for them: the interface whose shell ended.
class AdoptsOrphans {
public:
    AdoptsOrphans() { EXPECT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
    ~AdoptsOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
    AdoptsOrphans(const AdoptsOrphans&) = delete;
    AdoptsOrphans& operator=(const AdoptsOrphans&) = delete;
};

// A stopped interface started with SIGHUP ignored whose shell then ends without a word to it: its
// process group is orphaned, and the system continues it (the hang-up it sends first is ignored). No shell
// can bring it to the foreground again, so it ends, exit code 1, saying why, drawing nothing more, with
// the terminal as it was before it started.
struct OrphanedJobCase {
    const char* name;
    StartedAs started_as;  // a job in the foreground is stopped by SIGTSTP, one in the background by its set-up
    bool shell_holds_terminal;
    bool inner_shell;  // the shell that ends is an inner one: the session's leader stays and takes the terminal
    bool launcher = false;  // the job is a launcher's, which outlives the shell and ends as the interface does
};

class TuiOrphanedJobTest : public ::testing::TestWithParam<OrphanedJobCase> {};

TEST_P(TuiOrphanedJobTest, EndsWithTheTerminalRestored) {
    const OrphanedJobCase& row = GetParam();
    const AdoptsOrphans adopts;
    FakeServer server;
    script_alpha(server);
    server.allow_unused_replies();
    TuiProcess tui(server.base_url(), {}, row.started_as, JobSetup{true, row.inner_shell, row.launcher});
    if (row.started_as == StartedAs::ShellJob) {
        ASSERT_NO_FATAL_FAILURE(stop_the_job(tui));
    } else {
        ASSERT_EQ(tui.next_stop(), SIGTTOU);
    }
    if (row.shell_holds_terminal && tui.foreground() == tui.job()) {
        tui.shell(ShellAct::TakeTerminal);
    }
    ASSERT_TRUE(tui.wait_for(
        [&](const ScreenModel&) { return (tui.foreground() != tui.job()) == row.shell_holds_terminal; }));
    tui.drain();
    EXPECT_EQ(tui.state(), 'T');

    const std::size_t before_exit = tui.output.size();
    tui.shell(ShellAct::Exit);
    const int status = tui.finish_orphaned_job();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string after = tui.output.substr(before_exit);
    EXPECT_NE(after.find("error:"), std::string::npos) << testing::PrintToString(after);
    EXPECT_TRUE(after.ends_with(" the shell that started the interface has ended while it was stopped or in the "
                                "background\r\n"))
        << testing::PrintToString(after);
    EXPECT_EQ(after.find(kEnterSequenceForTest), std::string::npos) << testing::PrintToString(after);
    expect_terminal_as_before(tui);
}

INSTANTIATE_TEST_SUITE_P(
    Orphans, TuiOrphanedJobTest,
    ::testing::Values(OrphanedJobCase{"StoppedWhileHoldingTheTerminal", StartedAs::ShellJob, false, false},
                      OrphanedJobCase{"StoppedAndTheShellTookTheTerminal", StartedAs::ShellJob, true, false},
                      OrphanedJobCase{"StartedInTheBackground", StartedAs::BackgroundJob, true, false},
                      OrphanedJobCase{"StoppedUnderAnInnerShell", StartedAs::ShellJob, true, true},
                      OrphanedJobCase{"StoppedUnderALauncher", StartedAs::ShellJob, true, false, true},
                      OrphanedJobCase{"StoppedUnderALauncherAndAnInnerShell", StartedAs::ShellJob, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TuiTerminal, AServerThatFailsAtStartIsLoadedWithR) {
    FakeServer server;
    server.on("GET", "/health", FakeReply::json(503, {{"detail", "starting"}}));
    server.on("GET", "/stats", FakeReply::json(200, {{"memory_count", 0}}));
    server.on("GET", "/memories", FakeReply::json(200, Json::parse(R"({"memories":[]})")));
    TuiProcess tui(server.base_url());
    ASSERT_TRUE(tui.wait_for([](const ScreenModel& screen) {
        return status_reads(screen,
                            "Error: backend unreachable (backend returned HTTP 503). Start the server, then press r.");
    })) << tui.screen.dump();
    EXPECT_FALSE(tui.screen.shows("\u25cf online"));
    EXPECT_TRUE(server.requests_to("GET", "/stats").empty());

    tui.type("r");
    ASSERT_TRUE(tui.wait_for_text("\u25cf online")) << tui.screen.dump();
    tui.type("q");
    const int status = tui.finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A Space given by name is looked up once, before the screen changes; every request after the look-up
// carries the exact ID found, in the Space header and where a request names its Space.
TEST(TuiTerminal, ASpaceNameIsLookedUpOnceThenSentWithEveryRequest) {
    FakeServer server;
    server.on("GET", "/spaces",
              FakeReply::json(200, Json::parse(R"({"spaces":[{"id":"other","name":"Other"},
                                                              {"id":"s 1","name":"My Team"}]})")));
    script_alpha(server);
    server.allow_unused_replies();
    TuiProcess tui(server.base_url(), {"--space", "  my   TEAM "});
    ASSERT_TRUE(tui.wait_for_text("\u25cf online")) << tui.screen.dump();
    tui.type("q");
    const int status = tui.finish();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expect_restored(tui);

    const auto requests = server.requests();
    ASSERT_GE(requests.size(), 4u);
    EXPECT_EQ(requests[0].target, "/spaces");
    EXPECT_EQ(requests[0].header("x-tolv-space-id-encoded"), std::nullopt);
    for (std::size_t i = 1; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].header("x-tolv-space-id-encoded"), "percent-v1:s%201") << requests[i].target;
    }
    EXPECT_EQ(requests[1].target, "/health");
    EXPECT_EQ(requests[2].target, "/stats?space_id=s+1");
    EXPECT_EQ(requests[3].target, "/memories?limit=8&offset=0&space_id=s+1");
}

}  // namespace
}  // namespace tolv
