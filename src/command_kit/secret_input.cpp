#include "command_kit/secret_input.h"

#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <istream>
#include <iterator>
#include <ostream>

#include "core/error.h"
#include "core/file_system.h"
#include "core/output/unicode_text.h"
#include "core/signal_give_back.h"
#include "core/streams.h"

namespace tolv {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The signals taken over while a secret is read at the terminal with its echo off: those that end a
// run, then the stop typed at the terminal (Ctrl-Z) and the continue after any stop.
constexpr const auto& kQuietSignals = kTerminalKeeperSignals;
static_assert(std::size(kQuietSignals) == std::size(kTerminalEndingSignals) + 2);

// What the handlers need, kept where they can reach it.
struct QuietState {
    termios before{};  // the terminal's settings as they were
    termios quiet{};   // the same with the echo off but for the line's end
    volatile std::sig_atomic_t active = 0;
    // Set while the terminal has its own settings back (a stop, the background), until the echo is
    // turned off again.
    volatile std::sig_atomic_t given_back = 0;
    // What each signal of `kQuietSignals` (in its order) did before, and whether it was taken over: one
    // ignored stays ignored.
    struct sigaction previous[std::size(kQuietSignals)] {};
    bool taken[std::size(kQuietSignals)] = {};
};

QuietState g_quiet;

// What `set_settings` did.
enum class SettingsSet { Done, Failed, InBackground };

// `settings` made the terminal's. Only from the foreground: in the background the terminal is the
// shell's, and the change would stop the run (SIGTTOU, held off here). A terminal that is not the run's
// controlling one has no foreground to be out of. Async-signal-safe; errno tells a failure.
SettingsSet set_settings(const termios& settings) {
    sigset_t output_stop;
    sigset_t before;
    sigemptyset(&output_stop);
    sigaddset(&output_stop, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &output_stop, &before);
    SettingsSet result = SettingsSet::InBackground;
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    if (foreground <= 0 || foreground == getpgrp()) {
        int set = 0;
        do {
            set = tcsetattr(STDIN_FILENO, TCSANOW, &settings);
        } while (set != 0 && errno == EINTR);
        result = set == 0 ? SettingsSet::Done : SettingsSet::Failed;
    }
    const int failure = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = failure;
    return result;
}

// The echo off again, once the run is in the foreground.
void take_quiet_back() {
    if (g_quiet.active != 0 && g_quiet.given_back != 0 && set_settings(g_quiet.quiet) == SettingsSet::Done) {
        g_quiet.given_back = 0;
    }
}

void put_back_and_end(int signal_number) {
    if (g_quiet.active != 0) {
        g_quiet.active = 0;
        if (g_quiet.given_back == 0) {
            (void)set_settings(g_quiet.before);
        }
    }
    // The run ends as it would have: through the handler that was there (the run's give-back).
    sigaction(signal_number, &g_quiet.previous[terminal_keeper_index(signal_number)], nullptr);
    raise(signal_number);
}

// A stop: the terminal gets its settings back for the shell that takes it over, the process stops as
// it would have, and once it goes on in the foreground the echo is off again.
void put_back_and_stop(int signal_number) {
    const int saved = errno;
    if (g_quiet.active != 0 && g_quiet.given_back == 0) {
        g_quiet.given_back = 1;
        (void)set_settings(g_quiet.before);
    }
    stop_as_before(signal_number, g_quiet.previous[terminal_keeper_index(signal_number)]);
    take_quiet_back();
    errno = saved;
}

void take_back_on_continue(int) {
    const int saved = errno;
    take_quiet_back();
    errno = saved;
}

// Holds the signals of `kQuietSignals` off on this thread while it lives.
class QuietSignalsHeld {
public:
    QuietSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal_number : kQuietSignals) {
            sigaddset(&held, signal_number);
        }
        pthread_sigmask(SIG_BLOCK, &held, &m_before);
    }
    ~QuietSignalsHeld() { pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }
    QuietSignalsHeld(const QuietSignalsHeld&) = delete;
    QuietSignalsHeld& operator=(const QuietSignalsHeld&) = delete;

private:
    sigset_t m_before{};
};

void remove_quiet_handlers() {
    for (std::size_t index = 0; index < std::size(kQuietSignals); ++index) {
        if (g_quiet.taken[index]) {
            sigaction(kQuietSignals[index], &g_quiet.previous[index], nullptr);
            g_quiet.taken[index] = false;
        }
    }
}

// Standard input's terminal with its echo off while this lives (the line's end still echoed, so the
// screen moves on at Enter); its settings as they were afterwards, and on every way out.
class QuietTerminal {
public:
    QuietTerminal() {
        int read = 0;
        do {
            read = tcgetattr(STDIN_FILENO, &g_quiet.before);
        } while (read != 0 && errno == EINTR);
        if (read != 0) {
            throw Error("reading stdin: cannot turn the terminal's echo off: " + std::string(std::strerror(errno)));
        }
        g_quiet.quiet = g_quiet.before;
        g_quiet.quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        g_quiet.quiet.c_lflag |= ECHONL;

        const QuietSignalsHeld held;
        // A read a stop or a continue breaks into is made again.
        for (std::size_t index = 0; index < std::size(kQuietSignals); ++index) {
            const int signal_number = kQuietSignals[index];
            g_quiet.taken[index] = take_signal_over(signal_number,
                                                    signal_number == SIGTSTP   ? put_back_and_stop
                                                    : signal_number == SIGCONT ? take_back_on_continue
                                                                               : put_back_and_end,
                                                    g_quiet.previous[index]);
        }
        // Started in the background, the run turns the echo off once a continue finds it in the
        // foreground: its read of the terminal stops it until then.
        g_quiet.given_back = 1;
        g_quiet.active = 1;
        const SettingsSet set = set_settings(g_quiet.quiet);
        if (set == SettingsSet::Failed) {
            const int failure = errno;
            g_quiet.active = 0;
            remove_quiet_handlers();
            throw Error("reading stdin: cannot turn the terminal's echo off: " + std::string(std::strerror(failure)));
        }
        if (set == SettingsSet::Done) {
            g_quiet.given_back = 0;
        }
    }

    ~QuietTerminal() {
        const QuietSignalsHeld held;
        g_quiet.active = 0;
        if (g_quiet.given_back == 0) {
            (void)set_settings(g_quiet.before);
        }
        remove_quiet_handlers();
    }

    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;
};

// The first line of `in` without its line feed: read a byte at a time, so that nothing after the line's
// end is waited for. `ended` tells whether the line's end came (not the input's end).
std::string first_line(std::istream& in, bool& ended) {
    std::string line;
    ended = false;
    for (char c = 0; in.get(c);) {
        if (c == '\n') {
            ended = true;
            break;
        }
        line.push_back(c);
        if (line.size() > kSecretInputCap) {
            throw Error("reading stdin: the input is larger than 64 KiB");
        }
    }
    // A stream's end says nothing of why it came: a closed descriptor or a folder ends it too.
    if (const int failure = input_failure(in); failure != 0) {
        throw Error("reading stdin: " + std::string(std::strerror(failure)));
    }
    return line;
}

// What the terminal shows before a secret is typed: "API key: " for "the API key", "Connect link: " for
// "the connect link".
std::string prompt_for(std::string_view what) {
    if (what.starts_with("the ")) {
        what.remove_prefix(4);
    }
    std::string prompt(what);
    if (!prompt.empty() && prompt.front() >= 'a' && prompt.front() <= 'z') {
        prompt.front() = static_cast<char>(prompt.front() - 'a' + 'A');
    }
    return prompt + ": ";
}

// Says at the terminal what is being read, and ends the line there where the input ended before the
// line did (Ctrl-D, which nothing echoes), so that what follows starts a line of its own.
class PromptShown {
public:
    PromptShown(Streams& io, std::string_view what) : m_err(io.err) { m_err << prompt_for(what) << std::flush; }
    ~PromptShown() {
        if (m_line_ended) {
            return;
        }
        try {
            m_err << '\n' << std::flush;
        } catch (...) {
            // A stream that cannot be written fails the run where it is written next.
        }
    }
    PromptShown(const PromptShown&) = delete;
    PromptShown& operator=(const PromptShown&) = delete;
    bool& line_ended() { return m_line_ended; }

private:
    std::ostream& m_err;
    bool m_line_ended = false;
};

// How a control character is named in a refusal.
std::string control_name(char32_t code) {
    switch (code) {
        case 0x00:
            return "a NUL byte";
        case 0x09:
            return "a tab";
        case 0x0D:
            return "a carriage return";
        default: {
            char text[16];
            std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
            return "the control character " + std::string(text);
        }
    }
}

bool is_control(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

}  // namespace

std::string stdin_text(std::istream& in, std::size_t cap, std::string_view cap_shown) {
    std::optional<std::string> read = read_stream_capped(in, cap);
    if (!read) {
        throw Error("reading stdin: the input is larger than " + std::string(cap_shown));
    }
    if (!is_valid_utf8(*read)) {
        throw Error("reading stdin: the input is not valid UTF-8");
    }
    return std::move(*read);
}

std::string read_secret_line(Streams& io, std::string_view what) {
    std::string line;
    {
        std::optional<QuietTerminal> quiet;
        std::optional<PromptShown> prompt;
        bool ended = false;
        if (io.in_terminal) {
            // The echo goes off first, so that nothing typed after the prompt shows.
            quiet.emplace();
            prompt.emplace(io, what);
        }
        line = first_line(io.in, prompt ? prompt->line_ended() : ended);
    }
    if (!is_valid_utf8(line)) {
        throw Error("reading stdin: the input is not valid UTF-8");
    }
    std::string_view text = trim_white_space(line);
    while (text.starts_with(kByteOrderMark)) {
        text = trim_white_space(text.substr(kByteOrderMark.size()));
    }
    if (text.empty()) {
        throw Error("reading stdin: " + std::string(what) + " is empty");
    }
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Step step = decode_utf8_at(text, at);
        if (is_control(step.code)) {
            throw Error("reading stdin: " + std::string(what) + " holds " + control_name(step.code));
        }
        at += step.length;
    }
    return std::string(text);
}

std::string secret_value(std::string value, Streams& io, std::string_view what) {
    if (value != "-") {
        return value;
    }
    return read_secret_line(io, what);
}

std::optional<std::string> secret_value(std::optional<std::string> value, Streams& io, std::string_view what) {
    if (!value || *value != "-") {
        return value;
    }
    return read_secret_line(io, what);
}

}  // namespace tolv
