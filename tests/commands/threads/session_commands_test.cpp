// The project path of `threads save`, `sync` and `capture` as typed, made absolute.
#include "commands/threads/session_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/env.h"
#include "support/memory_file_system.h"

namespace tolv {
namespace {

TEST(SessionCommandsTest, NormalizeProjectPath) {
    const std::string cwd = "/work/here";
    test::MemoryFileSystem fs;
    fs.set_current_dir(cwd);
    const MapEnv home({{"HOME", "/home/u"}});
    const MapEnv no_home;
    struct Case {
        const Env* env;
        std::string project;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {&home, "~", "/home/u"},
        {&home, "~/work/app", "/home/u/work/app"},
        {&home, "~/work/app/.", "/home/u/work/app"},
        {&home, "~x", cwd + "/~x"},
        {&home, "~\\x", cwd + "/~\\x"},
        {&no_home, "~", cwd + "/"},
        {&no_home, "~/x", cwd + "/x"},
        {&home, "/srv/app/", "/srv/app/"},
        {&home, "/srv/app//.", "/srv/app"},
        {&home, "/srv/../app", "/srv/../app"},
        {&home, "/srv/app.", "/srv/app."},
        {&home, "/.", "/"},
        {&home, "//.", "/"},
        {&home, "rel", cwd + "/rel"},
        {&home, ".", cwd},
        {&home, "C:\\.", cwd + "/C:\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_project_path(c.project, *c.env, fs), c.expected) << c.project;
    }
}

}  // namespace
}  // namespace tolv
