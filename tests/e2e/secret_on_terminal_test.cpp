// A key given as "-" typed at a terminal: the built program on a pseudo-terminal says what it reads,
// reads the line with the echo off, goes on at Enter, and leaves the terminal's settings as they were,
// also when Ctrl-C or any other signal that ends the run ends it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/run_tolv.h"

namespace tolv {
namespace {

using SteadyClock = std::chrono::steady_clock;

// `tolv config set --api-key -` (or the words given) on a pseudo-terminal; the test holds the
// terminal's other end and a handle on the terminal itself, so its settings can be read while the
// program runs and after.
class KeyAtTerminal {
public:
    explicit KeyAtTerminal(const std::string& config_dir,
                           std::vector<std::string> words = {"config", "set", "--api-key", "-"}) {
        std::vector<std::string> env{"TOLV_CLI_CONFIG_DIR=" + config_dir, "HOME=" + config_dir,
                                     "TOLV_NO_UPDATE_NOTICE=1", "PATH=/usr/bin:/bin", "NO_COLOR=1"};
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name)) {
                env.push_back(std::string(name) + "=" + value);
            }
        }
        const test::ExecLine line(TOLV_BINARY, std::move(words), std::move(env));
        m_pid = forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_pid == 0) {
            line.exec();
        }
        m_terminal = open(ptsname(m_master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~KeyAtTerminal() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_terminal);
        close(m_master);
    }
    KeyAtTerminal(const KeyAtTerminal&) = delete;
    KeyAtTerminal& operator=(const KeyAtTerminal&) = delete;

    bool echo_on() const {
        termios settings{};
        return tcgetattr(m_terminal, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }
    // Whether the echo went off within 20 seconds.
    bool echo_goes_off() const {
        const auto deadline = SteadyClock::now() + std::chrono::seconds(20);
        while (echo_on() && SteadyClock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return !echo_on();
    }
    void type(const std::string& keys) const {
        ASSERT_EQ(write(m_master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // Whether the terminal shows `text` within 20 seconds; what it showed is part of
    // `shown_until_the_end` all the same.
    bool shows(const std::string& text) {
        const auto deadline = SteadyClock::now() + std::chrono::seconds(20);
        while (m_shown.find(text) == std::string::npos && SteadyClock::now() < deadline) {
            pollfd ready{m_master, POLLIN, 0};
            char buffer[4096];
            if (poll(&ready, 1, 10) > 0) {
                const ssize_t n = read(m_master, buffer, sizeof buffer);
                if (n <= 0) {
                    break;
                }
                m_shown.append(buffer, static_cast<std::size_t>(n));
            }
        }
        return m_shown.find(text) != std::string::npos;
    }
    // All the terminal shows until the program has ended (20 seconds at most: then it is ended), and
    // its exit code in `code()`. The test's own handle keeps the terminal open: its end says nothing.
    std::string shown_until_the_end() {
        std::string shown = std::exchange(m_shown, {});
        const auto deadline = SteadyClock::now() + std::chrono::seconds(20);
        int status = 0;
        bool ended = false;
        while (!ended) {
            ended = waitpid(m_pid, &status, WNOHANG) == m_pid;
            if (!ended && SteadyClock::now() > deadline) {
                kill(m_pid, SIGKILL);
                ended = waitpid(m_pid, &status, 0) == m_pid;
            }
            // What it wrote before it ended is there to read at once.
            for (pollfd ready{m_master, POLLIN, 0}; poll(&ready, 1, ended ? 0 : 10) > 0; ready.revents = 0) {
                char buffer[4096];
                const ssize_t n = read(m_master, buffer, sizeof buffer);
                if (n <= 0) {
                    break;
                }
                shown.append(buffer, static_cast<std::size_t>(n));
            }
        }
        m_pid = -1;
        m_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return shown;
    }
    int code() const { return m_code; }
    // Sends the program `signal_number`.
    void signal(int signal_number) const { ASSERT_EQ(kill(m_pid, signal_number), 0); }

private:
    pid_t m_pid = -1;
    int m_master = -1;
    int m_terminal = -1;
    int m_code = -1;
    std::string m_shown;
};

TEST(SecretOnTerminalTest, TheTypedLineIsNotEchoedAndTheRunGoesOnAtEnter) {
    const std::string dir = test::make_temp_dir();
    KeyAtTerminal run(dir);
    ASSERT_TRUE(run.echo_goes_off());
    // Typed once the prompt is there, as a user does: the line's end, echoed by the terminal itself
    // as it is typed, would otherwise come before a prompt still on its way.
    ASSERT_TRUE(run.shows("API key: "));
    // The terminal stays open after Enter: the run goes on at the line's end.
    run.type("tvk_typed_5678\r");
    const std::string shown = run.shown_until_the_end();
    EXPECT_EQ(run.code(), 0) << shown;
    EXPECT_EQ(shown.find("tvk_typed_5678"), std::string::npos) << shown;
    EXPECT_EQ(shown, "API key: \r\nUpdated client config: " + dir + "/config.json\r\n  apiKey: ********\r\n");
    EXPECT_TRUE(run.echo_on());
    EXPECT_EQ(nlohmann::json::parse(test::read_file(dir + "/config.json"))["apiKey"], "tvk_typed_5678");
}

TEST(SecretOnTerminalTest, CtrlCEndsTheRunWithTheEchoBackOn) {
    const std::string dir = test::make_temp_dir();
    KeyAtTerminal run(dir);
    ASSERT_TRUE(run.echo_goes_off());
    run.type("tvk_half\x03");
    const std::string shown = run.shown_until_the_end();
    EXPECT_EQ(run.code(), 128 + SIGINT) << shown;
    EXPECT_EQ(shown.find("tvk_half"), std::string::npos) << shown;
    EXPECT_TRUE(run.echo_on());
    EXPECT_EQ(test::read_file(dir + "/config.json"), "");
}

// Each reader says on the terminal what it reads, before anything is typed; an input that ends before
// the line does (Ctrl-D) ends the line said, so the error starts one of its own.
TEST(SecretOnTerminalTest, EachReaderSaysWhatItReads) {
    const struct {
        std::vector<std::string> words;
        std::string prompt;
        std::string what;
    } readers[] = {
        {{"config", "set", "--api-key", "-"}, "API key: ", "the API key"},
        {{"connect", "-", "--skip-tools"}, "Connect link: ", "the connect link"},
    };
    for (const auto& reader : readers) {
        const std::string dir = test::make_temp_dir();
        KeyAtTerminal run(dir, reader.words);
        ASSERT_TRUE(run.echo_goes_off()) << reader.what;
        run.type("\x04");
        const std::string shown = run.shown_until_the_end();
        EXPECT_EQ(run.code(), 1) << shown;
        EXPECT_EQ(shown, reader.prompt + "\r\nerror: reading stdin: " + reader.what + " is empty\r\n");
        EXPECT_TRUE(run.echo_on()) << reader.what;
    }
}

// Any signal that ends the run while the line is read ends it by that signal, the echo back on.
TEST(SecretOnTerminalTest, EverySignalThatEndsTheRunGivesTheEchoBack) {
    for (const int signal_number : {SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGPROF, SIGRTMIN + 3}) {
        const std::string dir = test::make_temp_dir();
        KeyAtTerminal run(dir);
        ASSERT_TRUE(run.echo_goes_off()) << signal_number;
        ASSERT_TRUE(run.shows("API key: ")) << signal_number;
        run.signal(signal_number);
        const std::string shown = run.shown_until_the_end();
        EXPECT_EQ(run.code(), 128 + signal_number) << shown;
        EXPECT_EQ(shown, "API key: ") << signal_number;
        EXPECT_TRUE(run.echo_on()) << signal_number;
        EXPECT_EQ(test::read_file(dir + "/config.json"), "") << signal_number;
    }
}

}  // namespace
}  // namespace tolv
