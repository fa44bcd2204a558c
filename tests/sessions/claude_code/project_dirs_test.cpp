/*
 * Checks the mapping between project paths and the folder names that Claude Code keeps transcripts
 * under. Encoding loses information, since slashes, dots and underscores can all end up as
 * hyphens, so decoding has to ask the file system which reading exists. The tests go from finding
 * the root, through encoding and decoding, to reading the project out of a transcript's path, and
 * end with the memo that spares repeated decoding.
 */
#include "sessions/claude_code/project_dirs.h"

#include <gtest/gtest.h>

#include "core/env.h"
#include "support/memory_file_system.h"

namespace tolv::sessions {
namespace {

// A leading ~ expands to HOME. A blank setting counts as unset, USERPROFILE stands in when HOME is
// missing, and with neither the root is relative to the current folder. The Cursor root ignores
// CLAUDE_CONFIG_DIR.
TEST(ClaudeProjectsDir, ConfigFolderOrHome) {
    EXPECT_EQ(claude_projects_dir(MapEnv{{"HOME", "/home/me"}, {"CLAUDE_CONFIG_DIR", "~/claude-alt"}}),
              "/home/me/claude-alt/projects");
    EXPECT_EQ(claude_projects_dir(MapEnv{{"HOME", "/home/me"}, {"CLAUDE_CONFIG_DIR", "   "}}),
              "/home/me/.claude/projects");
    EXPECT_EQ(claude_projects_dir(MapEnv{{"USERPROFILE", "/profile"}}), "/profile/.claude/projects");
    EXPECT_EQ(claude_projects_dir(MapEnv{}), "./.claude/projects");
    EXPECT_EQ(cursor_projects_dir(MapEnv{{"HOME", "/home/me"}, {"CLAUDE_CONFIG_DIR", "/x"}}),
              "/home/me/.cursor/projects");
}

// all_as_hyphen also replaces dots, underscores, spaces and non-ASCII characters; hidden_only
// replaces the dot that starts a hidden name, but not a bare "." component; preserve changes the
// separators alone, and an unknown mode acts like it. A drive path overrides the mode: a__b under
// C: gives C--a--b even with hidden_only.
TEST(EncodeClaudeProjectPath, ThreeModesAndDrivePaths) {
    struct Case {
        std::string_view path;
        std::string_view mode;
        std::string_view name;
    };
    // A whole multi-byte character becomes one hyphen, a stray byte one hyphen each: the cut-off
    // pair before z gives two, the four-byte character after it gives one. Some literals are split
    // after a hex escape because a following hex digit would be read as part of it. A trailing
    // slash is dropped, yet "/" and the empty path still give "-".
    const Case cases[] = {
        {"/home/me/.config/my_app", "all_as_hyphen", "-home-me--config-my-app"},
        {"/home/me/.config/my_app", "hidden_only", "-home-me--config-my_app"},
        {"/home/me/.config/my_app", "preserve", "-home-me-.config-my_app"},
        {"/home/me/.config/my_app", "anything", "-home-me-.config-my_app"},
        {"/home/me/app/", "all_as_hyphen", "-home-me-app"},
        {"\\home\\me\\app", "preserve", "-home-me-app"},
        {"/home/me/caf\u00e9 x", "all_as_hyphen", "-home-me-caf--x"},
        {"/\xff" "abc", "all_as_hyphen", "--abc"},
        {"/caf\xe9-x", "all_as_hyphen", "-caf--x"},
        {"/a\xe2\x82z\xf0\x9f\x98\x80" "9", "all_as_hyphen", "-a--z-9"},
        {"/.\xff" "a", "hidden_only", "--\xff" "a"},
        {"/a/./b", "hidden_only", "-a-.-b"},
        {"/a/./b", "all_as_hyphen", "-a---b"},
        {"C:\\Users\\me\\my_app", "all_as_hyphen", "C--Users-me-my-app"},
        {"C:\\a__b", "hidden_only", "C--a--b"},
        {"c:/x.y", "preserve", "c--x-y"},
        {"", "preserve", "-"},
        {"/", "all_as_hyphen", "-"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode_claude_project_path(c.path, c.mode), c.name) << c.path << " " << c.mode;
    }
}

TEST(DecodeClaudeProjectDir, PlainReadingSearchOrFallback) {
    // These folders decide the readings: a hyphen may be a slash or part of a name, and a doubled
    // one may be a slash and a dot. When no reading exists on disk, as for -home-me-other-app,
    // each hyphen is taken as a slash. A name that does not start with a hyphen has no path.
    test::MemoryFileSystem fs;
    fs.add_dir("/home/me/my-app");
    fs.add_dir("/home/me/.config/tool");
    fs.add_dir("/a-b/c");
    fs.add_dir("/a/b/c-d");
    fs.add_dir("/plain/path");
    struct Case {
        std::string_view name;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"-home-me-my-app", "/home/me/my-app"},
        {"-home-me--config-tool", "/home/me/.config/tool"},
        {"-a-b-c-d", "/a/b/c-d"},  // "/a-b" consumes more and is tried first, but leads nowhere
        {"-plain-path", "/plain/path"},
        {"-home-me-other-app", "/home/me/other/app"},
        {"C--Users-me", std::nullopt},
        {"", std::nullopt},
        {"home-me", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_claude_project_dir(fs, c.name), c.path) << c.name;
    }
}

TEST(ClaudeProjectPathFromFile, TheComponentAfterTheLastProjects) {
    test::MemoryFileSystem fs;
    fs.add_dir("/home/me/app");
    EXPECT_EQ(claude_project_path_from_file(fs, "/home/me/.claude/projects/-home-me-app/abc.jsonl"), "/home/me/app");
    // Taking the first "projects" would decode -x instead, so the search has to prefer the last
    // one.
    EXPECT_EQ(claude_project_path_from_file(fs, "/projects/-x/projects/-home-me-app/abc.jsonl"), "/home/me/app");
    EXPECT_EQ(claude_project_path_from_file(fs, "/home/me/.claude/projects"), std::nullopt);
    EXPECT_EQ(claude_project_path_from_file(fs, "/home/me/abc.jsonl"), std::nullopt);
    EXPECT_EQ(claude_project_path_from_file(fs, "/c/projects/not-encoded/abc.jsonl"), std::nullopt);
}

// While a memo lives, each folder name is decoded once and names are kept apart; once it is gone (or
// with a new one) the disk is read anew.
TEST(ClaudeProjectPathFromFile, MemoRemembersEachFolderNameWhileItLives) {
    test::MemoryFileSystem fs;
    fs.add_dir("/home/me/app");
    fs.add_dir("/home/me/my-app");
    {
        // The memo is not passed to the calls; being alive is enough, since
        // ClaudeProjectDirMemo::current() gives access to it. It needs a name, because a temporary
        // would be destroyed at the end of its statement.
        const ClaudeProjectDirMemo run;
        EXPECT_EQ(claude_project_path_from_file(fs, "/c/projects/-home-me-app/a.jsonl"), "/home/me/app");
        EXPECT_EQ(claude_project_path_from_file(fs, "/c/projects/-home-me-my-app/b.jsonl"), "/home/me/my-app");
        // Removing the folder shows where the next answer comes from: a new reading of the disk
        // would fall back to /home/me/my/app.
        ASSERT_TRUE(fs.remove_dir("/home/me/my-app"));
        EXPECT_EQ(claude_project_path_from_file(fs, "/c/projects/-home-me-my-app/c.jsonl"), "/home/me/my-app");
        EXPECT_EQ(claude_project_path_from_file(fs, "/c/projects/-home-me-app/d.jsonl"), "/home/me/app");
        {
            // A nested memo starts empty and hides the outer one. When its block ends, the outer
            // memo is current again with its old answers.
            const ClaudeProjectDirMemo inner;
            EXPECT_EQ(claude_project_path_from_file(fs, "/c/projects/-home-me-my-app/c.jsonl"), "/home/me/my/app");
        }
        EXPECT_EQ(claude_project_path_from_file(fs, "/c/projects/-home-me-my-app/c.jsonl"), "/home/me/my-app");
    }
    EXPECT_EQ(ClaudeProjectDirMemo::current(), nullptr);
    EXPECT_EQ(claude_project_path_from_file(fs, "/c/projects/-home-me-my-app/c.jsonl"), "/home/me/my/app");
}

}  // namespace
}  // namespace tolv::sessions
