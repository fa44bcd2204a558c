// The copy program chosen from the session's variables and PATH, the text on its standard input, and
// every way the copy can fail.
#include "tui/app/clipboard.h"

#include <gtest/gtest.h>

#include "core/env.h"
#include "support/memory_file_system.h"
#include "support/recording_process_runner.h"

namespace tolv::tui {
namespace {

using Strings = std::vector<std::string>;

struct ClipboardCase {
    const char* name;
    std::map<std::string, std::string, std::less<>> env;
    Strings installed;             // programs present in /usr/bin
    std::optional<std::string> program;  // the program started, none: nothing started
    Strings argv;
};

class ClipboardChoice : public ::testing::TestWithParam<ClipboardCase> {};

// Runs one row: the programs are put in /usr/bin, the copy is made, and the recorded process call
// is compared. A program without a scripted answer counts as a success for the recording runner,
// so the result is true exactly when a program was expected.
TEST_P(ClipboardChoice, StartsTheSessionsCopyProgram) {
    const ClipboardCase& c = GetParam();
    test::MemoryFileSystem fs;
    for (const std::string& program : c.installed) {
        fs.add_file("/usr/bin/" + program, "#!\n");
    }
    MapEnv env(c.env);
    // The relative entry comes first and must not keep the search from reaching /usr/bin, where
    // the expected absolute paths lie.
    env.set("PATH", "relative/bin:/usr/bin");
    test::RecordingProcessRunner runner;

    // A line break, a leading dash and quotes could be misread in an argument list or by a shell;
    // on standard input they arrive as they are.
    const bool copied = copy_to_clipboard("line one\n-x 'two'", env, fs, runner);

    EXPECT_EQ(copied, c.program.has_value());
    if (!c.program) {
        EXPECT_TRUE(runner.calls().empty());
        return;
    }
    ASSERT_EQ(runner.calls().size(), 1u);
    EXPECT_EQ(runner.calls()[0].program, *c.program);
    EXPECT_EQ(runner.calls()[0].argv, c.argv);
    EXPECT_EQ(runner.calls()[0].input, "line one\n-x 'two'");
}

// A program is tried only for a display variable that is set: with both set, wl-copy comes first
// and xclip is the fallback, while `NoSession` starts nothing although both are installed.
INSTANTIATE_TEST_SUITE_P(
    Sessions, ClipboardChoice,
    ::testing::Values(
        ClipboardCase{"Wayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, {"wl-copy", "xclip"}, "/usr/bin/wl-copy",
                      {"wl-copy"}},
        ClipboardCase{"X", {{"DISPLAY", ":0"}}, {"wl-copy", "xclip"}, "/usr/bin/xclip",
                      {"xclip", "-selection", "clipboard"}},
        ClipboardCase{"WaylandWinsOverX", {{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}}, {"wl-copy", "xclip"},
                      "/usr/bin/wl-copy", {"wl-copy"}},
        ClipboardCase{"WaylandWithoutItsProgramFallsToX", {{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}}, {"xclip"},
                      "/usr/bin/xclip", {"xclip", "-selection", "clipboard"}},
        ClipboardCase{"NoSession", {}, {"wl-copy", "xclip"}, std::nullopt, {}},
        ClipboardCase{"XWithoutXclip", {{"DISPLAY", ":0"}}, {"wl-copy"}, std::nullopt, {}},
        ClipboardCase{"WaylandOnlyWithoutWlCopy", {{"WAYLAND_DISPLAY", "w"}}, {"xclip"}, std::nullopt, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Clipboard, AFailingOrMissingProgramIsFalse) {
    test::MemoryFileSystem fs;
    fs.add_file("/usr/bin/xclip", "#!\n");
    const MapEnv env{{"DISPLAY", ":0"}, {"PATH", "/usr/bin"}};

    test::RecordingProcessRunner exits_badly;
    // Started, but exited with code 1, so the text cannot be counted as copied.
    exits_badly.answer("/usr/bin/xclip", CapturedRun{"", "Error: Can't open display: :0\n", ExitStatus{false, 1}});
    EXPECT_FALSE(copy_to_clipboard("t", env, fs, exits_badly));

    test::RecordingProcessRunner killed;
    killed.answer("/usr/bin/xclip", CapturedRun{"", "", ExitStatus{true, 9}});
    EXPECT_FALSE(copy_to_clipboard("t", env, fs, killed));

    // Here no process comes into being, and the runner's failure has to come back as false, not as
    // an exception.
    test::RecordingProcessRunner cannot_start;
    cannot_start.fail_with("/usr/bin/xclip", "Permission denied");
    EXPECT_FALSE(copy_to_clipboard("t", env, fs, cannot_start));
}

}  // namespace
}  // namespace tolv::tui
