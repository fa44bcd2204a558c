/*
 * Checks how stored Claude Code transcripts are found and summarised, for one project or for all
 * of them. The tests fill an in-memory file tree with JSONL files, call
 * discover_claude_code_sessions on it and compare paths, ids, times and counts, or the error. Each
 * test builds its own trees, so no state passes between them. For a named project a transcript is
 * picked in two steps: the folder is located by its name, then the lines inside decide whether the
 * file belongs, what it is called and how recent it is.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "sessions/claude_code/claude_code.h"
#include "sessions/session_test_support.h"
#include "support/memory_file_system.h"
#include "tools/session_probe.h"

namespace tolv::sessions {
namespace {

// Must agree with the home folder that ClaudeCodeTree passes on. The default root is that home
// plus .claude/projects, so changing one without the other makes lookups miss the files.
const std::string kRoot = "/home/me/.claude/projects";

// The id and the folder go between quotes unescaped, so a backslash must arrive already doubled.
// Time and content go in as raw JSON, which lets a caller pass a number, null or an array; a plain
// string has to bring its own quotes. The closing newline lets lines be joined with +.
std::string user_line(std::string_view session_id, std::string_view cwd, std::string_view time, std::string_view content) {
    return R"({"type":"user","sessionId":")" + std::string(session_id) + R"(","cwd":")" + std::string(cwd) +
           R"(","timestamp":)" + std::string(time) + R"(,"message":{"role":"user","content":)" + std::string(content) +
           "}}\n";
}

struct ClaudeCodeTree : SessionTree {
    ClaudeCodeTree() : SessionTree("/home/me") {}
};

TEST(ClaudeCodeDiscovery, ListsTheProjectsTranscriptsNewestFirst) {
    ClaudeCodeTree tree;
    const std::string dir = kRoot + "/-home-me-app/";
    tree.fs.add_dir("/home/me/app");
    // The last sessionId names the transcript in the listing; times of both kinds count.
    tree.fs.add_file(dir + "old.jsonl",
                     R"({"type":"summary","sessionId":"first"})"
                     "\n" +
                         user_line("second", "/home/me/app", "\"2025-01-01T00:00:00Z\"", "\"Fix it\"") +
                         R"({"type":"assistant","timestamp":1735693200000,"message":{"content":"ok"}})" "\n" +
                         R"({"type":"assistant","message":{"content":[]}})" "\n",
                     5 * kSecond);
    // The insert at position 1 lands just after the opening brace and makes the second line a meta
    // record, so the user count stays at 1. The time reported is 1 February, 1738368000, although
    // the line after it is from 15 January. A warmup text inside a block list does not drop the
    // file, unlike the plain string in warmup.jsonl.
    tree.fs.add_file(dir + "new.jsonl",
                     user_line("n", "/home/me/app/", "\"2025-02-01T00:00:00Z\"",
                               R"([{"type":"text","text":"warmup"}])") +
                         user_line("n", "/home/me/app", "\"2025-01-15T00:00:00Z\"", "\"meta\"").insert(1, R"("isMeta":true,)"),
                     6 * kSecond);
    // No time in the lines: the file's modification time stands in.
    tree.fs.add_file(dir + "untimed.jsonl", user_line("u", R"(\\home\\me\\app)", "null", "\"Hi\""), 1'800'000'000 * kSecond);
    // This file and the next three must stay out of the listing, each for its own reason: a warmup
    // prompt whatever its case and padding, the cwd of another project, no cwd at all, and an
    // extension in capitals.
    tree.fs.add_file(dir + "warmup.jsonl", user_line("w", "/home/me/app", "1", "\" WarmUp \""));
    tree.fs.add_file(dir + "other.jsonl", user_line("o", "/home/me/other", "1", "\"Hi\""));
    tree.fs.add_file(dir + "nocwd.jsonl", R"({"type":"user","message":{"content":"Hi"}})" "\n");
    tree.fs.add_file(dir + "notes.JSONL", user_line("x", "/home/me/app", "1", "\"Hi\""));
    // Sub-agent transcripts live in a folder of their own session and are not listed.
    tree.fs.add_file(dir + "n/subagents/agent-1.jsonl", user_line("agent-1", "/home/me/app", "1", "\"Go\""));

    // The order follows updated_at: 1800000000, 1738368000, 1735693200. The last one is the
    // 1735693200000 milliseconds of old.jsonl brought to seconds, an hour after its first turn.
    // The backslash cwd of untimed.jsonl matches the project, yet it is reported as it was
    // written. An assistant record with an empty content list still counts, hence 2 for old.jsonl.
    const auto result = discover_claude_code_sessions(tree.io(), "/home/me/app", std::nullopt);
    EXPECT_EQ(test::listing_json(ok_value(result)).dump(2), R"([
  {
    "path": "/home/me/.claude/projects/-home-me-app/untimed.jsonl",
    "session_id": "u",
    "project_name": "app",
    "project_path": "\\home\\me\\app",
    "updated_at": 1800000000.0,
    "user_message_count": 1,
    "assistant_message_count": 0,
    "file_modified_at": 1800000000.0
  },
  {
    "path": "/home/me/.claude/projects/-home-me-app/new.jsonl",
    "session_id": "n",
    "project_name": "app",
    "project_path": "/home/me/app/",
    "updated_at": 1738368000.0,
    "user_message_count": 1,
    "assistant_message_count": 0,
    "file_modified_at": 6.0
  },
  {
    "path": "/home/me/.claude/projects/-home-me-app/old.jsonl",
    "session_id": "second",
    "project_name": "app",
    "project_path": "/home/me/app",
    "updated_at": 1735693200.0,
    "user_message_count": 1,
    "assistant_message_count": 2,
    "file_modified_at": 5.0
  }
])");

    // The filter compares with the id shown in the listing, so "second" selects old.jsonl, while
    // "first", which stands in the same file, ends in an error.
    EXPECT_EQ(session_ids(ok_value(discover_claude_code_sessions(tree.io(), "/home/me/app", std::string("second")))),
              std::vector<std::string>{"second"});
    EXPECT_TRUE(std::holds_alternative<SessionError>(
        discover_claude_code_sessions(tree.io(), "/home/me/app", std::string("first"))));
    // The reader names the thread after the first id it meets.
    EXPECT_EQ(ok_value(parse_claude_code_session(tree.io(), dir + "old.jsonl")).thread_id, "claude-code-first");
}

// The id moves from older to newer as the lines are read; the blank string and the number 7 after
// that do not replace it. The filter is given the trimmed form, so trimming has to come before the
// comparison.
TEST(ClaudeCodeDiscovery, TheLastNonBlankSessionIdNamesTheTranscriptTrimmed) {
    ClaudeCodeTree tree;
    const std::string dir = kRoot + "/-home-me-app/";
    tree.fs.add_dir("/home/me/app");
    tree.fs.add_file(dir + "resumed.jsonl",
                     user_line("older", "/home/me/app", "1", "\"Hi\"") + user_line(" newer ", "/home/me/app", "2", "\"On\"") +
                         R"({"type":"assistant","sessionId":"  ","message":{"content":"ok"}})" "\n" +
                         R"({"type":"summary","sessionId":7})" "\n");
    const auto found = ok_value(discover_claude_code_sessions(tree.io(), "/home/me/app", std::string("newer")));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].session_id, "newer");
    EXPECT_EQ(found[0].path, dir + "resumed.jsonl");
}

TEST(ClaudeCodeDiscovery, TriesTheEncodingsInOrderThenDecodesFolderNames) {
    ClaudeCodeTree tree;
    // The blanks around the setting are cut off, which makes the root /cfg/projects.
    tree.env.set("CLAUDE_CONFIG_DIR", "  /cfg  ");
    const std::string line = user_line("s", "/Users/me/.config/my_app", "1", "\"Hi\"");
    // This is the preserve name and the next one the hidden_only name; the all_as_hyphen name,
    // ending in my-app, is absent. hidden_only is tried before preserve and the search stops at
    // the first hit, so b.jsonl is not listed even though its cwd matches.
    tree.fs.add_file("/cfg/projects/-Users-me-.config-my_app/b.jsonl", line);
    tree.fs.add_file("/cfg/projects/-Users-me--config-my_app/a.jsonl", line);
    const auto found = ok_value(discover_claude_code_sessions(tree.io(), "/Users/me/.config/my_app", std::nullopt));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path, "/cfg/projects/-Users-me--config-my_app/a.jsonl");

    // No encoding names the folder: the folder whose name decodes to the project is found.
    ClaudeCodeTree decoded;
    decoded.fs.add_dir("/srv/a/b");
    // All three modes turn /srv/a/b into -srv-a-b, so the doubled hyphen here forces the fallback
    // that decodes folder names.
    decoded.fs.add_file(kRoot + "/-srv-a--b/t.jsonl", user_line("t", "/srv/a/b", "1", "\"Hi\""));
    const auto by_name = ok_value(discover_claude_code_sessions(decoded.io(), "/srv/a/b", std::nullopt));
    ASSERT_EQ(by_name.size(), 1u);
    EXPECT_EQ(by_name[0].path, kRoot + "/-srv-a--b/t.jsonl");
}

TEST(ClaudeCodeDiscovery, AllProjectsTakeTheProjectFromTheFolderName) {
    ClaudeCodeTree tree;
    tree.fs.add_dir("/work/site");
    // There is no cwd in this record, so the project has to come from the folder name. It has no
    // time either and sorts after b.jsonl, whose time is 2, which makes it index 1 below.
    tree.fs.add_file(kRoot + "/-work-site/a.jsonl", R"({"type":"user","sessionId":"a","message":{"content":"Hi"}})");
    tree.fs.add_file(kRoot + "/-home-me-app/b.jsonl", user_line("b", "/home/me/app", "2", "\"Hi\""));
    for (const char* all : {"", "*", "__all__"}) {
        const auto listing = ok_value(discover_claude_code_sessions(tree.io(), all, std::nullopt));
        ASSERT_EQ(listing.size(), 2u) << all;
        EXPECT_EQ(listing[1].session_id, "a");
        EXPECT_EQ(listing[1].project_path, "/work/site");
        EXPECT_EQ(listing[1].project_name, "site");
    }
}

TEST(ClaudeCodeDiscovery, Failures) {
    ClaudeCodeTree empty;
    // With no projects folder at all, neither flag is set and the hint names the place that was
    // expected.
    const SessionError missing = error_value(discover_claude_code_sessions(empty.io(), "/home/me/app", std::nullopt));
    EXPECT_EQ(missing.message, "Claude Code session directory not found for project: /home/me/app");
    EXPECT_EQ(missing.hint,
              "Make sure Claude Code has created sessions for this project (expected under /home/me/.claude/projects)");
    EXPECT_FALSE(missing.not_found || missing.skipped);
    EXPECT_EQ(error_value(discover_claude_code_sessions(empty.io(), "__all__", std::nullopt)).message,
              "Claude Code session directory not found for project: __all__");

    ClaudeCodeTree snapshots;
    // Here the folder exists and the cwd matches, but a snapshot is neither a user nor an
    // assistant turn. The result is flagged not_found, which sets it apart from the missing folder
    // above, and the message names the projects root, not the project's own folder.
    snapshots.fs.add_file(kRoot + "/-home-me-app/s.jsonl", R"({"type":"file-history-snapshot","cwd":"/home/me/app"})");
    const SessionError none = error_value(discover_claude_code_sessions(snapshots.io(), "/home/me/app", std::nullopt));
    EXPECT_EQ(none.message, "No valid conversation sessions found in: /home/me/.claude/projects");
    EXPECT_EQ(none.hint, "Found session files, but they only contain snapshots or warmup messages");
    EXPECT_TRUE(none.not_found);
    EXPECT_FALSE(none.skipped);
}

}  // namespace
}  // namespace tolv::sessions
