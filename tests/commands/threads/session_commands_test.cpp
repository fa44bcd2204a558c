// Paths typed for `threads save`, `sync` and `capture` made absolute, and the project path in the one
// spelling the importers compare.
#include "commands/threads/session_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/env.h"
#include "support/memory_file_system.h"

namespace tolv {
namespace {

struct Typed {
    const Env* env;
    std::string text;
    std::string expected;
};

const std::string kCwd = "/work/here";
const MapEnv kHome({{"HOME", "/home/u"}});
const MapEnv kNoHome;

// A file to open keeps its ".." steps and trailing slashes: only a trailing "/." goes.
TEST(SessionCommandsTest, AbsolutePathText) {
    test::MemoryFileSystem fs;
    fs.set_current_dir(kCwd);
    const std::vector<Typed> cases = {
        {&kHome, "~", "/home/u"},
        {&kHome, "~/work/app", "/home/u/work/app"},
        {&kHome, "~/work/app/.", "/home/u/work/app"},
        {&kHome, "~x", kCwd + "/~x"},
        {&kHome, "~\\x", kCwd + "/~\\x"},
        {&kNoHome, "~", kCwd + "/"},
        {&kNoHome, "~/x", kCwd + "/x"},
        {&kHome, "/srv/app/", "/srv/app/"},
        {&kHome, "/srv/app//.", "/srv/app"},
        {&kHome, "/srv/../app", "/srv/../app"},
        {&kHome, "../t.jsonl", kCwd + "/../t.jsonl"},
        {&kHome, "/srv/app.", "/srv/app."},
        {&kHome, "/.", "/"},
        {&kHome, "//.", "/"},
        {&kHome, "rel", kCwd + "/rel"},
        {&kHome, ".", kCwd},
        {&kHome, "C:\\.", kCwd + "/C:\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(absolute_path_text(c.text, *c.env, fs), c.expected) << c.text;
    }
}

// A project is absolute and lexically normal however it was typed; links are not followed.
TEST(SessionCommandsTest, NormalizeProjectPath) {
    test::MemoryFileSystem fs;
    fs.set_current_dir(kCwd);
    fs.add_dir("/real/app");
    fs.add_symlink("/work/link", "/real/app");
    const std::vector<Typed> cases = {
        {&kHome, "~", "/home/u"},
        {&kHome, "~/work/app/", "/home/u/work/app"},
        {&kHome, "~/work/app/.", "/home/u/work/app"},
        {&kHome, "~x", kCwd + "/~x"},
        {&kNoHome, "~", kCwd},
        {&kHome, "/srv/app/", "/srv/app"},
        {&kHome, "/srv/app//", "/srv/app"},
        {&kHome, "//srv//app", "/srv/app"},
        {&kHome, "/srv/./app/.", "/srv/app"},
        {&kHome, "/srv/../app", "/app"},
        {&kHome, "/../app", "/app"},
        {&kHome, "/srv/app.", "/srv/app."},
        {&kHome, "/", "/"},
        {&kHome, "//.", "/"},
        {&kHome, "rel", kCwd + "/rel"},
        {&kHome, "./rel/", kCwd + "/rel"},
        {&kHome, ".", kCwd},
        {&kHome, "..", "/work"},
        {&kHome, "../here/x", kCwd + "/x"},
        {&kHome, "/work/link/..", "/work"},
        {&kHome, "C:\\.", kCwd + "/C:\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_project_path(c.text, *c.env, fs), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace tolv
