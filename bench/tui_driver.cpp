// Drives `tolv tui` on a pseudo-terminal the way a person would and times it: how long the Memories
// view takes to open, how long a key takes until its frame is on screen, what an idle frame costs in
// processor time, how long quitting takes, and the peak resident memory of the whole run.
// Usage: tui_driver TOLV BASE_URL COLUMNS ROWS KEYS   (the memory shown is titled "One long memory")
// Prints one line: "open_ms key_ms frame_ms quit_ms peak_kb key_max_ms" (key_ms the mean over KEYS
// presses of "J", key_max_ms the slowest of them, frame_ms the processor time of one idle turn; a press
// that leaves the screen as it was, past the text's end, is not timed). A key's time runs from the byte written to the last
// byte of the frame that answers it, found as the last output before the screen stays still.
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

int g_fd = -1;
pid_t g_child = -1;

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Processor time of the child so far, in milliseconds.
double cpu_ms() {
    std::ifstream stat("/proc/" + std::to_string(g_child) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) {
            utime = std::stoull(field);
        } else if (i == 15) {
            stime = std::stoull(field);
        }
    }
    return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Reads what the interface writes until it has written nothing for `quiet`; the time of the last byte
// read (or `since` when none came). With a `marker`, the quiet counts only once the marker was written
// (a busy status comes before a slow frame). Gives up after `limit`. With `unchanged`, it also gives up
// (and says so there) when nothing came while the interface sat idle for a quarter of a second: the
// frame was drawn and is the same as the last, so nothing was written.
Clock::time_point drain(Clock::time_point since, std::chrono::milliseconds quiet, std::chrono::seconds limit,
                        const std::string& marker = "", bool* unchanged = nullptr) {
    double cpu_before = cpu_ms();
    Clock::time_point sampled = since;
    Clock::time_point last = since;
    bool any = false;
    bool marked = marker.empty();
    std::string tail;
    const Clock::time_point deadline = Clock::now() + limit;
    char buffer[1 << 16];
    while (Clock::now() < deadline) {
        const Clock::time_point reference = any ? last : since;
        const auto left = quiet - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - reference);
        if (any && left.count() <= 0) {
            break;
        }
        fd_set read_set;
        FD_ZERO(&read_set);
        FD_SET(g_fd, &read_set);
        timeval wait{0, 20000};
        if (select(g_fd + 1, &read_set, nullptr, nullptr, &wait) > 0) {
            const ssize_t got = read(g_fd, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            if (!marked) {
                tail.append(buffer, static_cast<std::size_t>(got));
                marked = tail.find(marker) != std::string::npos;
                tail.erase(0, tail.size() > marker.size() ? tail.size() - marker.size() : 0);
                if (!marked) {
                    continue;
                }
            }
            last = Clock::now();
            any = true;
        } else if (!any && Clock::now() - since > limit) {
            break;
        } else if (!any && unchanged != nullptr && Clock::now() - sampled >= std::chrono::milliseconds(250)) {
            const double cpu = cpu_ms();
            if (cpu - cpu_before < 20) {
                *unchanged = true;
                break;
            }
            cpu_before = cpu;
            sampled = Clock::now();
        }
    }
    return last;
}

// The time from the key to the last byte of its frame; a negative time when the frame changed nothing
// on the screen (when `unchanged` is given).
double press(char key, std::chrono::seconds limit, const std::string& marker = "", bool* unchanged = nullptr) {
    const Clock::time_point sent = Clock::now();
    if (write(g_fd, &key, 1) != 1) {
        std::perror("write");
        std::exit(1);
    }
    const Clock::time_point last = drain(sent, std::chrono::milliseconds(400), limit, marker, unchanged);
    return unchanged != nullptr && *unchanged ? -1.0 : ms_between(sent, last);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: tui_driver TOLV BASE_URL COLUMNS ROWS KEYS\n");
        return 2;
    }
    winsize size{};
    size.ws_col = static_cast<unsigned short>(std::atoi(argv[3]));
    size.ws_row = static_cast<unsigned short>(std::atoi(argv[4]));
    const int keys = std::atoi(argv[5]);
    g_child = forkpty(&g_fd, nullptr, nullptr, &size);
    if (g_child < 0) {
        std::perror("forkpty");
        return 1;
    }
    if (g_child == 0) {
        execl(argv[1], argv[1], "tui", "--api-url", argv[2], static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::chrono::seconds limit(600);
    // The Dashboard animates while it is shown, so it is never quiet: its start is over once it lists
    // the memory (every reply it asked for is in), and after a fixed while more Memories is opened.
    drain(Clock::now(), std::chrono::milliseconds(1), limit, "One long memory");
    drain(Clock::now(), std::chrono::milliseconds(1500), std::chrono::seconds(1));
    // Opened when the memory's detail is on screen: only the Memories view draws "importance", and only
    // once its own reply is read, so the keys after it are timed with no reply still on its way.
    const double open = press('2', limit, "importance");
    // A key that leaves the screen as it was (scrolled past the text's end) is not timed.
    double keys_total = 0;
    double key_max = 0;
    int timed = 0;
    for (int i = 0; i < keys; ++i) {
        bool unchanged = false;
        const double key = press('J', limit, "", &unchanged);
        if (!unchanged) {
            keys_total += key;
            key_max = std::max(key_max, key);
            ++timed;
        }
    }
    // Idle turns: one every 150 ms at most, each a whole frame drawn.
    const double cpu_before = cpu_ms();
    const Clock::time_point idle_start = Clock::now();
    drain(idle_start, std::chrono::milliseconds(6000), std::chrono::seconds(7));
    const double idle_wall = ms_between(idle_start, Clock::now());
    const double idle_cpu = cpu_ms() - cpu_before;
    const double turns = std::max(1.0, (idle_wall - idle_cpu) / 150.0);
    const Clock::time_point quit_sent = Clock::now();
    if (write(g_fd, "q", 1) != 1) {
        std::perror("write");
        return 1;
    }
    // The pty must be read while the child writes its last bytes, or it may block on a full buffer.
    int status = 0;
    rusage usage{};
    while (wait4(g_child, &status, WNOHANG, &usage) == 0) {
        drain(Clock::now(), std::chrono::milliseconds(50), std::chrono::seconds(1));
        if (Clock::now() - quit_sent > limit) {
            kill(g_child, SIGKILL);
        }
    }
    const double quit = ms_between(quit_sent, Clock::now());
    std::printf("%.1f %.1f %.2f %.1f %ld %.1f\n", open, timed > 0 ? keys_total / timed : 0.0, idle_cpu / turns, quit,
                usage.ru_maxrss, key_max);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
