/*
 * Checks how Cursor agent transcripts are located, read and turned into sessions. Most tests build
 * an in-memory tree under one home folder, then call the encoder, the reader or discovery and
 * compare the result with literal output. Discovery depends on the other two parts: it matches a
 * project path to its encoded folder name and lists files that yield messages. The last test runs
 * the reader over fixture files on the real disk, with a home that keeps them outside the projects
 * folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "sessions/cursor/cursor.h"
#include "sessions/session_test_support.h"
#include "support/memory_file_system.h"
#include "tools/session_probe.h"

namespace tolv::sessions {
namespace {

// Must lie under the home that CursorTree passes on, because the reader and discovery treat a
// transcript as part of a project when it sits below this folder.
const std::string kProjects = "/home/ann/.cursor/projects";

struct CursorTree : SessionTree {
    CursorTree() : SessionTree("/home/ann") {}
};

TEST(CursorProjectName, EncodesPathsAsCursorNamesItsFolders) {
    const MapEnv env{{"HOME", "/home/ann"}};
    struct Case {
        std::string project;
        std::optional<std::string> encoded;
    };
    // Separators become dashes after "." and ".." are resolved and a trailing slash is dropped;
    // the leading slash leaves no dash. With a drive letter the colon and the backslash each give
    // one, so "C:\Users" becomes "C--Users", and the letter keeps its case. Without a drive a
    // backslash is an ordinary character. The three nullopt rows mean no project filter, while " *
    // " is not trimmed and so counts as a name.
    const Case cases[] = {
        {"/home/ann/app", "home-ann-app"},
        {"/home/ann/app/", "home-ann-app"},
        {"/home/ann/./x/../app", "home-ann-app"},
        {"~/app", "home-ann-app"},
        {"C:\\Users\\ann\\app", "C--Users-ann-app"},
        {"c:/Users/ann/app", "c--Users-ann-app"},
        {"C:", "C:"},
        {"rel\\dir/x", "rel\\dir-x"},
        {"__all__", std::nullopt},
        {"*", std::nullopt},
        {"", std::nullopt},
        {" * ", " * "},
    };
    for (const Case& c : cases) {
        // Streaming the input names the failing row, since the rows share this one assertion.
        EXPECT_EQ(encode_cursor_project(env, c.project), c.encoded) << c.project;
    }
}

TEST(CursorProjectName, SplitPiecesLeaveOutEmptyOnes) {
    using Pieces = std::vector<std::string_view>;
    // Splitting here gives "", "a", "", "b" and ""; the empty pieces at both ends and between the
    // double dash are dropped.
    EXPECT_EQ(collect_nonempty_split_pieces("-a--b-", '-'), (Pieces{"a", "b"}));
    // A name made of dashes alone has no pieces, so code that takes the last piece needs a
    // fallback. The "---" folder in a later test shows it.
    EXPECT_EQ(collect_nonempty_split_pieces("---", '-'), Pieces{});
    EXPECT_EQ(collect_nonempty_split_pieces("", '-'), Pieces{});
    EXPECT_EQ(collect_nonempty_split_pieces("abc", '-'), Pieces{"abc"});
}

TEST(CursorReader, NumbersMessagesByPhysicalLine) {
    CursorTree tree;
    const std::string path = kProjects + "/home-ann-my-app/agent-transcripts/chat.v1.jsonl";
    tree.fs.add_file(path,
                     "\n"
                     "not json\r\n"
                     R"({"role":"system","message":{"content":"be nice"}})" "\n"
                     R"({"role":"user","message":{"content":"<environment_context>linux</environment_context>"}})" "\n"
                     R"({"role":"user","timestamp":1700000000,"message":{"content":[{"type":"text","text":"  Fix the tests  "},{"type":"image"}]}})" "\r\n"
                     R"({"role":"assistant","message":{"content":[{"type":"tool_use","name":" Shell "},{"type":"tool_use","name":" "}]}})" "\n"
                     R"({"role":"assistant","message":{"content":"  "}})" "\n"
                     R"({"role":"tool","message":{"content":"out"}})");
    EXPECT_EQ(test::session_json(ok_value(parse_cursor_transcript(tree.io(), path))).dump(2), R"({
  "thread_id": "cursor-chat.v1",
  "title": "Fix the tests",
  "source": "cursor",
  "project": null,
  "workspace": null,
  "messages": [
    {
      "role": "user",
      "content": "<environment_context>linux</environment_context>",
      "timestamp": null,
      "metadata": {
        "cursor_agent_transcript": true,
        "line": 4
      }
    },
    {
      "role": "user",
      "content": "Fix the tests",
      "timestamp": "2023-11-14T22:13:20",
      "metadata": {
        "cursor_agent_transcript": true,
        "line": 5
      }
    },
    {
      "role": "assistant",
      "content": "[Tool use: Shell]",
      "timestamp": null,
      "metadata": {
        "cursor_agent_transcript": true,
        "line": 6
      }
    }
  ],
  "metadata": {
    "session_id": "chat.v1",
    "project_encoded": "home-ann-my-app",
    "project_name": "app",
    "transcript_format": "cursor_agent_jsonl",
    "original_file_path": "/home/ann/.cursor/projects/home-ann-my-app/agent-transcripts/chat.v1.jsonl"
  }
})");
}

TEST(CursorReader, TitlesWithoutAPromptAndFailures) {
    CursorTree tree;
    // With an answer and no prompt there is nothing from the user to take a title from, so the
    // fallback titles show.
    const std::string answer = R"({"role":"assistant","message":{"content":"Done."}})";
    tree.fs.add_file(kProjects + "/C--Users-ann-app/agent-transcripts/a.jsonl", answer);
    tree.fs.add_file(kProjects + "/---/agent-transcripts/b.jsonl", answer);
    tree.fs.add_file("/elsewhere/c.jsonl", answer);
    tree.fs.add_file("/elsewhere/none.jsonl", R"({"role":"tool","message":{"content":"x"}})");
    tree.fs.add_file("/elsewhere/bad.jsonl", "\xc3\n");

    const auto& in_project = ok_value(parse_cursor_transcript(tree.io(), kProjects + "/C--Users-ann-app/agent-transcripts/a.jsonl"));
    EXPECT_EQ(in_project.title, "Cursor Agent: app");
    EXPECT_EQ(in_project.metadata.get()["project_encoded"], "C--Users-ann-app");
    // The folder name splits into no pieces, so the whole encoded name stands in for the project
    // name.
    EXPECT_EQ(ok_value(parse_cursor_transcript(tree.io(), kProjects + "/---/agent-transcripts/b.jsonl")).title,
              "Cursor Agent: ---");
    // Outside the projects folder there is no encoded name, so the title is generic and both
    // metadata keys are present with null.
    const auto& outside = ok_value(parse_cursor_transcript(tree.io(), "/elsewhere/c.jsonl"));
    EXPECT_EQ(outside.title, "Cursor Agent Session");
    EXPECT_EQ(outside.metadata.get()["project_encoded"], nullptr);
    EXPECT_EQ(outside.metadata.get()["project_name"], nullptr);

    // A readable file without any usable message is an error, not an empty session.
    EXPECT_EQ(error_value(parse_cursor_transcript(tree.io(), "/elsewhere/none.jsonl")).message,
              "No valid user/assistant messages found in Cursor Agent transcript");
    EXPECT_EQ(error_value(parse_cursor_transcript(tree.io(), "/elsewhere/bad.jsonl")).message,
              "Cannot read Cursor transcript: stream did not contain valid UTF-8 (line 1)");
    EXPECT_EQ(error_value(parse_cursor_transcript(tree.io(), "/elsewhere/gone.jsonl")).message,
              "Cannot read Cursor transcript: No such file or directory");
}

TEST(CursorDiscovery, FindsTheProjectsTranscripts) {
    CursorTree tree;
    const std::string user = R"({"role":"user","message":{"content":"Hi"}})" "\n";
    const std::string answer = R"({"role":"assistant","message":{"content":[{"type":"text","text":"Yes"}]}})" "\n";
    const std::string mine = kProjects + "/home-ann-app/agent-transcripts/";
    tree.fs.add_file(mine + "old.jsonl", user + answer + answer, 10 * kSecond);
    tree.fs.add_file(mine + "new.jsonl", answer, 20 * kSecond);
    // Found although it sits one folder deeper, so the search goes below agent-transcripts.
    tree.fs.add_file(mine + "nested/deep.jsonl", user, 15 * kSecond);
    // A tool result and a user message holding just an image give no text, so this file has no
    // countable message and is not listed.
    tree.fs.add_file(mine + "tools.jsonl", R"({"role":"tool","message":{"content":"x"}})" "\n"
                                           R"({"role":"user","message":{"content":[{"type":"image"}]}})");
    // The extension is matched by case, which keeps this file out of every listing below.
    tree.fs.add_file(mine + "upper.JSONL", user);
    tree.fs.add_file(kProjects + "/home-ann-other/agent-transcripts/x.jsonl", user, 30 * kSecond);
    tree.fs.add_file(kProjects + "/C--Users-ann-app/agent-transcripts/w.jsonl", user + "\r\n", 40 * kSecond);

    // Newest first by file time: 20, 15, then 10 seconds. The transcripts hold no timestamps, so
    // updated_at equals the file time.
    const auto listing = ok_value(discover_cursor_sessions(tree.io(), "/home/ann/app", std::nullopt, {}));
    EXPECT_EQ(test::listing_json(listing).dump(), R"([)"
              R"({"path":"/home/ann/.cursor/projects/home-ann-app/agent-transcripts/new.jsonl","session_id":"new",)"
              R"("project_name":null,"project_path":null,"updated_at":20.0,"user_message_count":0,)"
              R"("assistant_message_count":1,"file_modified_at":20.0},)"
              R"({"path":"/home/ann/.cursor/projects/home-ann-app/agent-transcripts/nested/deep.jsonl",)"
              R"("session_id":"deep","project_name":null,"project_path":null,"updated_at":15.0,)"
              R"("user_message_count":1,"assistant_message_count":0,"file_modified_at":15.0},)"
              R"({"path":"/home/ann/.cursor/projects/home-ann-app/agent-transcripts/old.jsonl","session_id":"old",)"
              R"("project_name":null,"project_path":null,"updated_at":10.0,"user_message_count":1,)"
              R"("assistant_message_count":2,"file_modified_at":10.0}])");

    EXPECT_EQ(session_ids(ok_value(discover_cursor_sessions(tree.io(), "C:\\Users\\ann\\app", std::nullopt, {}))),
              std::vector<std::string>{"w"});
    // The lower-case drive letter encodes to "c--Users-ann-app", which does not match the stored
    // "C--Users-ann-app".
    EXPECT_EQ(session_ids(ok_value(discover_cursor_sessions(tree.io(), "c:/Users/ann/app", std::nullopt, {}))),
              std::vector<std::string>{});
    EXPECT_EQ(session_ids(ok_value(discover_cursor_sessions(tree.io(), "__all__", std::nullopt, {}))),
              (std::vector<std::string>{"w", "x", "new", "deep", "old"}));
    // The session id narrows the three transcripts of the project to the one whose file stem
    // matches.
    EXPECT_EQ(session_ids(ok_value(discover_cursor_sessions(tree.io(), "/home/ann/app", std::string("old"), {}))),
              std::vector<std::string>{"old"});
}

TEST(CursorDiscovery, SessionFoldersGivenOnTheCommandLine) {
    CursorTree tree;
    const std::string user = R"({"role":"user","message":{"content":"Hi"}})" "\n";
    tree.fs.add_file(kProjects + "/home-ann-app/agent-transcripts/a.jsonl", user, 1 * kSecond);
    tree.fs.add_file(kProjects + "/home-ann-app/agent-transcripts/b.jsonl", user, 2 * kSecond);
    tree.fs.add_file("/backup/agent-transcripts/c.jsonl", user);

    const auto ids_of = [&](std::string_view project, std::vector<std::string> dirs) {
        return session_ids(ok_value(discover_cursor_sessions(tree.io(), project, std::nullopt, dirs)));
    };
    // A project folder is searched through its agent-transcripts child.
    EXPECT_EQ(ids_of("/home/ann/app", {"~/.cursor/projects/home-ann-app"}), (std::vector<std::string>{"b", "a"}));
    // A transcript file may be given directly, and its project is still worked out from its path.
    EXPECT_EQ(ids_of("/home/ann/app", {kProjects + "/home-ann-app/agent-transcripts/a.jsonl"}),
              std::vector<std::string>{"a"});
    // Outside the projects folder a transcript belongs to no project.
    EXPECT_EQ(ids_of("/home/ann/app", {"/backup"}), std::vector<std::string>{});
    EXPECT_EQ(ids_of("__all__", {"/backup"}), std::vector<std::string>{"c"});
}

TEST(CursorReader, ReadsRealTranscripts) {
    // This home makes the projects folder differ from the fixture directory, so no fixture gets a
    // project name or a title from one.
    const MapEnv env{{"HOME", "/nowhere"}};
    DiskFileSystem fs;
    const std::string dir = std::string(TOLV_FIXTURES) + "/sessions/cursor/agent-transcripts";
    std::size_t read = 0;
    for (const auto& file : std::filesystem::recursive_directory_iterator(dir)) {
        if (!file.is_regular_file()) {
            continue;
        }
        const auto& session = ok_value(parse_cursor_transcript({fs, env}, file.path().string()));
        EXPECT_FALSE(session.messages.empty()) << file.path();
        EXPECT_EQ(session.thread_id, "cursor-" + file.path().stem().string());
        ++read;
    }
    // Guards against a fixture folder that has lost files: with none left, the loop would pass
    // without checking anything.
    EXPECT_EQ(read, 6u);

    const auto& wrapped = ok_value(parse_cursor_transcript({fs, env}, dir + "/as-test-session.jsonl"));
    // Every prompt is wrapped as scaffolding, and the file lies outside the projects folder.
    EXPECT_EQ(wrapped.title, "Cursor Agent Session");
    // Text and tool blocks of one message are joined by a newline in their original order.
    EXPECT_EQ(wrapped.messages[1].content, "Running the ls command for you.\n[Tool use: Shell]");
    const auto& drift = ok_value(parse_cursor_transcript({fs, env}, dir + "/as-schema-drift.jsonl"));
    // Blocks of unknown types give no text: the answer on line 2 has none and is left out.
    ASSERT_EQ(drift.messages.size(), 2u);
    EXPECT_EQ(drift.messages[1].metadata_json()["line"], 4);
}

}  // namespace
}  // namespace tolv::sessions
