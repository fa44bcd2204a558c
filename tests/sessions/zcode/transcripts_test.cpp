/*
 * Covers reading ZCode hook transcripts, which are JSONL files with one event per line, and
 * finding them among the paths a caller hands in. Each test fills an in-memory tree, then goes
 * through the parser, the import step, the discovery call or the command-line probe, and compares
 * the result with exact JSON, ids or error texts. One shared user and assistant turn makes a
 * transcript acceptable; the tests put other lines before it or leave it out to reach the special
 * cases.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "sessions/discover_sessions.h"
#include "sessions/parse_session.h"
#include "sessions/session_test_support.h"
#include "sessions/zcode/zcode.h"
#include "support/memory_file_system.h"
#include "tools/session_probe.h"

namespace tolv::sessions {
namespace {


struct ZcodeTree : SessionTree {
    ZcodeTree() : SessionTree("/home/ann") {}
};

// The least a transcript needs to be accepted: one user and one assistant message. The timestamps
// differ in form on purpose of coverage: the ISO text is kept as written, while the epoch seconds
// 1740823300 come out as 2025-03-01T10:01:40, without a zone suffix. Both lines end in a newline,
// so the turn can follow other lines.
const std::string kTurn = R"({"role":"user","content":"Ship it","timestamp":"2025-03-01T10:00:00Z","uuid":"u1"})" "\n"
                          R"({"role":"assistant","content":"Shipped","timestamp":1740823300})" "\n";

TEST(ZCodeReader, BuildsTheSessionOfAHookTranscript) {
    ZcodeTree tree;
    // The file name supplies the session id "Run 42", which is lowercased and hyphenated for the
    // thread id alone. Message numbers are event positions counted from 0, and the ignored "note"
    // event still uses up number 1, so the messages are numbered 0, 2, 3 and 4. The meta prompt is
    // marked as scaffolding yet still gives the title.
    tree.fs.add_file("/tmp/hook/Run 42.jsonl",
                     R"({"type":"system","content":"rules","cwd":" /home/ann/app "})" "\n"
                     R"({"type":"note","content":"passed over"})" "\n"
                     R"({"role":"user","isMeta":true,"content":"Meta prompt"})" "\n" + kTurn);
    const auto session = ok_value(parse_zcode_transcript(tree.io(), "/tmp/hook/Run 42.jsonl", std::nullopt));
    EXPECT_EQ(test::session_json(session).dump(2), R"({
  "thread_id": "zcode-run-42",
  "title": "Meta prompt",
  "source": "zcode",
  "project": null,
  "workspace": "/home/ann/app",
  "messages": [
    {
      "role": "system",
      "content": "rules",
      "timestamp": null,
      "metadata": {
        "external_id": "zcode-Run 42-message-0",
        "source_app": "zcode"
      },
      "_scaffold": true
    },
    {
      "role": "user",
      "content": "Meta prompt",
      "timestamp": null,
      "metadata": {
        "external_id": "zcode-Run 42-message-2",
        "source_app": "zcode"
      },
      "_scaffold": true
    },
    {
      "role": "user",
      "content": "Ship it",
      "timestamp": "2025-03-01T10:00:00Z",
      "metadata": {
        "external_id": "zcode-Run 42-message-3",
        "event_id": "u1",
        "source_app": "zcode"
      }
    },
    {
      "role": "assistant",
      "content": "Shipped",
      "timestamp": "2025-03-01T10:01:40",
      "metadata": {
        "external_id": "zcode-Run 42-message-4",
        "source_app": "zcode"
      }
    }
  ],
  "metadata": {
    "session_id": "Run 42",
    "zcode_session_id": "Run 42",
    "source_app": "zcode",
    "transcript_format": "zcode-hook-jsonl",
    "original_file_path": "/tmp/hook/Run 42.jsonl",
    "cwd": "/home/ann/app"
  }
})");
    // A session id handed in wins; the finishing step drops the scaffolding.
    const auto imported = ok_value(
        import_session_file(tree.io(), "zcode", ParseRequest{"/tmp/hook/Run 42.jsonl", false, "Abc"}, false));
    // The thread id is lowercased, while the message ids keep "Abc" as given.
    EXPECT_EQ(imported.thread_id, "zcode-abc");
    ASSERT_EQ(imported.messages.size(), 2u);
    // Number 3 survives although this is now the first message: numbers are given before
    // scaffolding is dropped, so ids stay the same whether or not it is kept.
    EXPECT_EQ(imported.messages[0].metadata_json()["external_id"], "zcode-Abc-message-3");
}

TEST(ZCodeReader, Failures) {
    ZcodeTree tree;
    // A line that is not JSON is passed over rather than reported, so this file fails for having
    // no events.
    tree.fs.add_file("/t/empty.jsonl", "not json\n");
    tree.fs.add_file("/t/users.jsonl", R"({"role":"user","content":"a"})");
    EXPECT_EQ(error_value(parse_zcode_transcript(tree.io(), "/t/empty.jsonl", std::nullopt)).message,
              "No valid ZCode events found in session file");
    EXPECT_EQ(error_value(parse_zcode_transcript(tree.io(), "/t/users.jsonl", std::nullopt)).message,
              "ZCode session needs at least one user and one assistant message");
    EXPECT_EQ(error_value(parse_zcode_transcript(tree.io(), "/t/gone.jsonl", std::nullopt)).message,
              "Cannot read CodeBuddy session: No such file or directory");
}

TEST(ZCodeDiscovery, ListsOnlyTheTranscriptsHandedIn) {
    ZcodeTree tree;
    // The modification times fix the expected order, newest first. File a has an extension that a
    // folder scan ignores, c belongs to another project, and d has no assistant message and so
    // yields no session.
    tree.fs.add_file("/tmp/hook/a.transcript", R"({"sessionId":"a","cwd":"/home/ann/app"})" "\n" + kTurn, 1 * kSecond);
    tree.fs.add_file("/tmp/hook/b.jsonl", kTurn, 2 * kSecond);
    tree.fs.add_file("/tmp/hook/c.jsonl", R"({"cwd":"/elsewhere"})" "\n" + kTurn);
    tree.fs.add_file("/tmp/hook/d.jsonl", R"({"role":"user","content":"a"})");

    // Takes the project and the paths, the two inputs the cases vary; the mode stays "all".
    const auto request = [&](std::string project, std::vector<std::string> dirs) {
        DiscoveryRequest r;
        r.project = std::move(project);
        r.mode = "all";
        r.session_dirs = std::move(dirs);
        return discover_sessions(tree.io(), "zcode", r);
    };
    // With no path handed in there is nothing to search, which gets its own message and hint,
    // unlike a path that yields no session.
    const auto none = error_value(request("__all__", {}));
    EXPECT_EQ(none.message, "No ZCode hook transcripts found for project: __all__");
    EXPECT_EQ(none.hint, "ZCode currently exposes hook transcripts as temporary JSONL files. Use the Vantorel Orvane "
                         "ZCode plugin hook or pass --session-dir <transcript_path> from inside a ZCode hook.");
    EXPECT_TRUE(none.not_found);

    // A file handed in is read whatever its name; in a folder only ".jsonl" files are; each file once.
    EXPECT_EQ(session_ids(ok_value(request("/home/ann/app/", {"/tmp/hook/a.transcript", "/tmp/hook"}))),
              (std::vector<std::string>{"b", "a"}));
    // b is reachable through the folder and by its own path but is listed once. With "*" the
    // project filter is off, so c appears despite its foreign cwd. In the request before, b was
    // listed for /home/ann/app although it records no cwd, and the slash ending the project path
    // made no difference.
    EXPECT_EQ(session_ids(ok_value(request("*", {"/tmp/hook", "/tmp/hook/b.jsonl"}))),
              (std::vector<std::string>{"b", "c"}));
    const auto gone = error_value(request("/p", {"/tmp/hook/gone.jsonl"}));
    EXPECT_EQ(gone.message, "No ZCode sessions found for project: /p");
    EXPECT_EQ(gone.hint, "Pass a ZCode hook transcript JSONL path with --session-dir. ZCode temporary transcript files "
                         "are only available while the hook is running.");
    EXPECT_TRUE(gone.not_found);
}

TEST(ZCodeDiscovery, ThroughTheProbe) {
    ZcodeTree tree;
    // The session id comes from the file name, so the probe's output has to contain "zcode-run".
    tree.fs.add_file("/tmp/hook/run.jsonl", kTurn, 3 * kSecond);
    std::ostringstream out;
    std::ostringstream err;
    test::ProbeIo io{tree.fs, tree.env, out, err};
    EXPECT_EQ(test::run_session_probe({"preview", "zcode", "__all__", "--session-dir", "/tmp/hook"}, io), 0) << err.str();
    EXPECT_NE(out.str().find("zcode-run"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace tolv::sessions
