// Times the frames of the terminal interface in process, the way its loop draws them (a whole frame
// painted, the difference to the last one worked out, a memo kept from frame to frame), for one long
// memory of each shape: prose in lines, prose on one line, zero-width characters, control characters
// and CJK on one line, and one line that is a single grapheme cluster ("e" and U+0301 marks, "w" and
// U+200C joiners). Panes: the Memories detail at 80x24, 120x40 and 200x60, Working Memory and the
// editor at 120x40. For each: a frame at offset 0 with 1 KiB and with 10 MiB, and with 10 MiB at offset
// 65,535 the first frame (nothing measured before, as after a resize) and the frames after it (as while
// the view stays there or scrolls one row). Milliseconds, the median of the frames timed.
// Usage: tui_frames [frames] [shape] [pane]   (frames timed per case, default 15; only the shape named,
// and the panes whose names begin with `pane`, when given). To count the instructions of the first frame
// at offset 65,535 alone:
//   valgrind --tool=callgrind '--toggle-collect=first_frame_far_down*' tui_frames 1 lines "detail 80x24"
// Exits 1 when a frame at offset 0 with 10 MiB costs more than 3 ms over one with 1 KiB, or a frame at
// offset 65,535 (the first there, or the median of those after it) more than 50 ms.
// Under callgrind started with --collect-atstart=no (bench/tui_long_memory.sh does so), each frame timed is
// counted on its own and dumped under the label "{shape}|{pane}|{frame}", the frame being "1KiB", "10MiB",
// "first" (at offset 65,535) or "after"; times are then not judged. Instruction counts are the same on
// every machine, times are not.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tui/app/event_loop.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS_AT(label) static_cast<void>(label)
#endif

namespace {

using namespace tolv;
using namespace tolv::tui;
using Clock = std::chrono::steady_clock;

// A terminal that takes every byte and shows nothing.
class NullTerminal final : public TerminalIo {
public:
    explicit NullTerminal(TerminalSize size) : m_size(size) {}
    TerminalSize size() override { return m_size; }
    void write(std::string_view) override {}
    std::string read(std::chrono::milliseconds) override { return {}; }

private:
    TerminalSize m_size;
};

std::string prose(std::size_t bytes, bool lines) {
    static const char* const words[] = {"the", "release", "notes", "record", "each", "decision", "and", "why",
                                        "it", "was", "taken", "before", "the", "next", "build"};
    std::string text;
    std::string line;
    for (std::size_t n = 0; text.size() < bytes; ++n) {
        line += line.empty() ? "" : " ";
        line += words[n % 15];
        if (line.size() >= 60 + n % 21) {
            text += line;
            text += lines ? '\n' : ' ';
            line.clear();
        }
    }
    text.resize(bytes);
    return text;
}

std::string repeated(std::size_t bytes, const std::vector<std::string>& pieces) {
    std::string text;
    for (std::size_t n = 0; text.size() + 4 <= bytes; ++n) {
        text += pieces[n % pieces.size()];
    }
    return text;
}

std::string shape_text(const std::string& shape, std::size_t bytes) {
    if (shape == "lines" || shape == "one-line") {
        return prose(bytes, shape == "lines");
    }
    if (shape == "zero-width") {
        return repeated(bytes, {"\u200b"});
    }
    // One grapheme cluster as long as the text: a letter and marks, a letter and joiners.
    if (shape == "marks") {
        return "e" + repeated(bytes - 1, {"\u0301"});
    }
    if (shape == "joiners") {
        return "w" + repeated(bytes - 1, {"\u200c"});
    }
    if (shape == "controls") {
        return repeated(bytes, {"\x01", "\x1b", "[", "\x07", "\t", "\r", "\xc2\x85", "\x7f", "\x1f", "\xff"});
    }
    return repeated(bytes, {"\u6f22", "\u5b57", "\u30c6", "\u30ad", "\u30b9", "\u30c8", "\uff21", "\uac00"});
}

struct Pane {
    const char* name;
    std::uint16_t columns;
    std::uint16_t rows;
    TuiView view;
    bool editor;
};

TuiApp app_showing(const Pane& pane, const std::string& text) {
    TuiApp app("http://127.0.0.1:14242 (local)");
    app.view = pane.view;
    if (pane.view == TuiView::WorkingMemory) {
        app.set_working_memory(WorkingMemoryDoc{"2024-05-01", text, true});
    } else {
        app.set_memory_results({MemoryRow{"m1", "One long memory", text, "2024-05-01", 0.5}}, 1, false);
    }
    if (pane.editor) {
        app.open_memory_editor("One long memory", text);
    }
    return app;
}

void set_scroll(TuiApp& app, std::uint16_t scroll) {
    (app.view == TuiView::WorkingMemory ? app.wm_scroll : app.detail_scroll) = scroll;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The time `work` takes; under callgrind its instructions are counted too, dumped under `label`.
double time_ms(const std::string& label, const std::function<void()>& work) {
    const bool counted = RUNNING_ON_VALGRIND != 0;
    if (counted) {
        CALLGRIND_TOGGLE_COLLECT;
    }
    const Clock::time_point start = Clock::now();
    work();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (counted) {
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT(label.c_str());
    }
    return ms;
}

}  // namespace

// Of its own, for a profiler to be pointed at.
void first_frame_far_down(TerminalBackend& backend, const TuiApp& app);
[[gnu::noinline]] void first_frame_far_down(TerminalBackend& backend, const TuiApp& app) {
    backend.draw(app);
}

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::string only_shape = argc > 2 ? argv[2] : "";
    const std::string only_pane = argc > 3 ? argv[3] : "";
    const Pane panes[] = {
        {"detail 80x24", 80, 24, TuiView::Memories, false},   {"detail 120x40", 120, 40, TuiView::Memories, false},
        {"detail 200x60", 200, 60, TuiView::Memories, false}, {"working memory 120x40", 120, 40, TuiView::WorkingMemory, false},
        {"editor 120x40", 120, 40, TuiView::Memories, true},
    };
    const char* const shapes[] = {"lines", "one-line", "zero-width", "controls", "cjk", "marks", "joiners"};
    constexpr std::size_t kSmall = 1024;
    constexpr std::size_t kLarge = 10 * 1024 * 1024;
    std::printf("%-12s %-22s %10s %10s %10s %14s %13s\n", "shape", "pane", "1KiB ms", "10MiB ms", "over ms",
                "65535 first", "65535 after");
    int failures = 0;
    for (const char* shape : shapes) {
        if (!only_shape.empty() && only_shape != shape) {
            continue;
        }
        const std::string small = shape_text(shape, kSmall);
        const std::string large = shape_text(shape, kLarge);
        for (const Pane& pane : panes) {
            if (!std::string(pane.name).starts_with(only_pane)) {
                continue;
            }
            const std::string case_label = std::string(shape) + "|" + pane.name + "|";
            const auto steady = [&](TuiApp& app, TerminalBackend& backend, const char* frame) {
                std::vector<double> times;
                for (int i = 0; i < frames; ++i) {
                    times.push_back(time_ms(case_label + frame, [&] { backend.draw(app); }));
                }
                return median(times);
            };
            NullTerminal small_terminal({pane.columns, pane.rows});
            TerminalBackend small_backend(small_terminal);
            TuiApp small_app = app_showing(pane, small);
            small_backend.draw(small_app);
            const double small_ms = steady(small_app, small_backend, "1KiB");

            NullTerminal large_terminal({pane.columns, pane.rows});
            TerminalBackend large_backend(large_terminal);
            TuiApp large_app = app_showing(pane, large);
            large_backend.draw(large_app);
            const double large_ms = steady(large_app, large_backend, "10MiB");
            const double over = large_ms - small_ms;
            std::string verdict;
            const bool judged = RUNNING_ON_VALGRIND == 0;
            if (judged && over > 3) {
                verdict += " OVER(offset 0)";
                ++failures;
            }
            if (pane.editor) {
                std::printf("%-12s %-22s %10.3f %10.3f %10.3f %14s %13s%s\n", shape, pane.name, small_ms, large_ms, over,
                            "-", "-", verdict.c_str());
                continue;
            }
            set_scroll(large_app, 65535);
            const double first =
                time_ms(case_label + "first", [&] { first_frame_far_down(large_backend, large_app); });
            std::vector<double> after;
            for (int i = 0; i < frames; ++i) {
                // Every other frame one row up, as a key would move it, then back.
                set_scroll(large_app, i % 2 == 0 ? 65534 : 65535);
                after.push_back(time_ms(case_label + "after", [&] { large_backend.draw(large_app); }));
            }
            const double after_ms = median(after);
            const double worst = *std::max_element(after.begin(), after.end());
            if (judged && first > 50) {
                verdict += " OVER(first at offset 65535)";
                ++failures;
            }
            if (judged && after_ms > 50) {
                verdict += " OVER(offset 65535)";
                ++failures;
            }
            std::printf("%-12s %-22s %10.3f %10.3f %10.3f %14.1f %6.1f/%6.1f%s\n", shape, pane.name, small_ms, large_ms,
                        over, first, after_ms, worst, verdict.c_str());
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory of the whole run: %ld MB\n", usage.ru_maxrss / 1024);
    if (failures > 0) {
        std::printf("%d check(s) failed\n", failures);
        return 1;
    }
    std::printf("every check held\n");
    return 0;
}
