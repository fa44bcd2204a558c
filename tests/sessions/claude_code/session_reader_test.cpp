/*
 * Checks how one Claude Code transcript becomes an ImportedSession. parse_claude_code_session
 * reads JSONL records, passes over those that are no user or assistant turn, joins linked
 * assistant records into one message and fills in id, title and workspace, falling back on the
 * file's path. Most tests use small in-memory files; the last reads fixtures from disk. Invalid
 * bytes or a failed read reject the whole file, while a line that is merely not JSON is skipped.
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

// The folder name matters as much as the place: it decodes to /home/me/app, which supplies
// decoded_project_path and, when no record has a cwd, the workspace and the title.
const std::string kDir = "/home/me/.claude/projects/-home-me-app/";

// One turn of each kind the reader tells apart, between lines it passes over.
const std::string kTranscript = R"({"type":"summary","sessionId":"S1","cwd":"/home/me/app","summary":"x"}
{"type":"user","isMeta":true,"uuid":"m1","parentUuid":null,"timestamp":"2025-01-01T00:00:00Z","message":{"role":"user","content":"<local-command-caveat>injected</local-command-caveat>"}}

{"type":"user","uuid":"u1","parentUuid":"m1","timestamp":"2025-01-01T00:00:01Z","message":{"role":"user","content":"Fix the  bug\nin main"}}
not json
{"type":"assistant","uuid":"a1","parentUuid":"u1","timestamp":"2025-01-01T00:00:02Z","message":{"role":"assistant","content":[{"type":"thinking","thinking":"hm"},{"type":"text","text":"Looking."}]}}
{"type":"assistant","uuid":"a2","parentUuid":"a1","timestamp":"2025-01-01T00:00:03Z","message":{"role":"assistant","content":[{"type":"tool_use","name":"Read","input":{"file_path":"/home/me/app/main.c"}}]}}
{"type":"assistant","uuid":"a3","parentUuid":"a2","timestamp":"2025-01-01T00:00:04Z","message":{"role":"assistant","content":[{"type":"text","text":"Found it."}]}}
{"type":"assistant","uuid":"a4","parentUuid":"elsewhere","timestamp":"2025-01-01T00:00:05Z","message":{"role":"assistant","content":[{"type":"tool_use","input":{"command":"make"}}]}}
{"type":"user","uuid":"u2","parentUuid":"a4","timestamp":"2025-01-01T00:00:06Z","message":{"role":"user","content":[{"type":"tool_result","content":"ok"}]}}
{"type":"assistant","uuid":"a5","parentUuid":"u2","timestamp":"2025-01-01T00:00:07Z","message":{"role":"assistant","content":"Built."}}
{"type":"user","timestamp":1735689608000,"message":{"role":"user","content":[{"type":"image","source":{"type":"base64","media_type":"image/png","data":"AAAA"}}]}}
[1,2]
{"type":"system","sessionId":"later","cwd":"/elsewhere"}
)";

// Comparing the full dump also catches an extra key, or a null where the key should be absent,
// which checks of single fields would miss.
std::string whole(const SessionResult<ImportedSession>& result) {
    return test::session_json(ok_value(result)).dump(2);
}

// Assistant records join while each names the one before as its parent: a2 points to a1 and a3 to
// a2, so they make one message with turn_event_count 3 and the uuid, parent and time of a1. a4
// points elsewhere and starts a new message. The thinking block leaves no text, and u2, which
// holds just a tool result, makes no message.
TEST(ClaudeCodeReader, FormsTurnsAndFillsTheSession) {
    test::MemoryFileSystem fs;
    // The first sessionId and cwd win; the closing system record with other values changes
    // nothing. The title skips the meta turn and takes u1, whose line break becomes a space while
    // its double space stays.
    fs.add_file(kDir + "t.jsonl", kTranscript);
    const MapEnv env;
    // The image turn has no uuid, so its external_id is built from the session id and a position.
    // Counting user and assistant records from 0, m1 is 0, u2 is 6 and the image is 8; summary,
    // blank and broken lines do not count, but u2 does although it yields no message. The time
    // 1735689608000 is in milliseconds and prints as 00:00:08 without the Z that text times keep.
    EXPECT_EQ(whole(parse_claude_code_session({fs, env}, kDir + "t.jsonl")), R"({
  "thread_id": "claude-code-S1",
  "title": "Fix the  bug in main",
  "source": "claude-code",
  "project": null,
  "workspace": "/home/me/app",
  "messages": [
    {
      "role": "user",
      "content": "<local-command-caveat>injected</local-command-caveat>",
      "timestamp": "2025-01-01T00:00:00Z",
      "metadata": {
        "uuid": "m1",
        "parentUuid": null,
        "turn_event_count": 1
      },
      "_scaffold": true
    },
    {
      "role": "user",
      "content": "Fix the  bug\nin main",
      "timestamp": "2025-01-01T00:00:01Z",
      "metadata": {
        "uuid": "u1",
        "parentUuid": "m1",
        "turn_event_count": 1
      }
    },
    {
      "role": "assistant",
      "content": "Looking.\n\n[Used tool: Read] /home/me/app/main.c\n\nFound it.",
      "timestamp": "2025-01-01T00:00:02Z",
      "metadata": {
        "uuid": "a1",
        "parentUuid": "u1",
        "turn_event_count": 3
      }
    },
    {
      "role": "assistant",
      "content": "[Used tool: unknown_tool]",
      "timestamp": "2025-01-01T00:00:05Z",
      "metadata": {
        "uuid": "a4",
        "parentUuid": "elsewhere",
        "turn_event_count": 1
      }
    },
    {
      "role": "assistant",
      "content": "Built.",
      "timestamp": "2025-01-01T00:00:07Z",
      "metadata": {
        "uuid": "a5",
        "parentUuid": "u2",
        "turn_event_count": 1
      }
    },
    {
      "role": "user",
      "content": "[Attachment: attachment 1]",
      "timestamp": "2025-01-01T00:00:08",
      "metadata": {
        "uuid": null,
        "parentUuid": null,
        "turn_event_count": 1,
        "external_id": "claude-code:S1:8",
        "attachments": [
          {
            "provider": "claude-code",
            "attachment_id": null,
            "filename": null,
            "media_type": "image/png",
            "size": null,
            "availability": "unavailable",
            "message_anchor": {
              "thread_id": "claude-code-S1",
              "message_id": "claude-code:S1:8",
              "attachment_index": 0
            },
            "provider_payload": {
              "type": "image",
              "source": {
                "type": "base64",
                "media_type": "image/png",
                "data": "AAAA"
              }
            }
          }
        ]
      }
    }
  ],
  "metadata": {
    "sessionId": "S1",
    "cwd": "/home/me/app",
    "original_file_path": "/home/me/.claude/projects/-home-me-app/t.jsonl",
    "decoded_project_path": "/home/me/app"
  }
})");
}

TEST(ClaudeCodeReader, WithoutSessionIdTheFileNameNamesTheSession) {
    test::MemoryFileSystem fs;
    // The id is needed by a turn that comes before any record could give it.
    fs.add_file("/t/abc.v2.jsonl",
                R"({"type":"user","message":{"content":[{"type":"file","filename":"a.txt"}]}})"
                "\n"
                R"({"type":"assistant","uuid":" ","message":{"content":"Seen."}})");
    const MapEnv env;
    // Just the last extension is cut off, so abc.v2.jsonl gives the id abc.v2.
    const auto& session = ok_value(parse_claude_code_session({fs, env}, "/t/abc.v2.jsonl"));
    EXPECT_EQ(session.thread_id, "claude-code-abc.v2");
    // An attachment placeholder does not serve as a title, and a path without a projects folder
    // offers no project name, so the generic title remains.
    EXPECT_EQ(session.title, "Claude Code Session");
    EXPECT_EQ(session.workspace, std::nullopt);
    // The id taken from the file name is not written back here: sessionId stays null.
    // decoded_project_path is left out altogether when there is nothing to decode.
    EXPECT_EQ(session.metadata.get().dump(), R"({"sessionId":null,"cwd":null,"original_file_path":"/t/abc.v2.jsonl"})");
    ASSERT_EQ(session.messages.size(), 2u);
    EXPECT_EQ(session.messages[0].content, "[Attachment: a.txt]");
    EXPECT_EQ(session.messages[0].metadata_json()["external_id"], "claude-code:abc.v2:0");
    EXPECT_EQ(session.messages[0].metadata_json()["attachments"][0]["message_anchor"]["thread_id"], "claude-code-abc.v2");
    // A blank uuid gives no message id of its own, but a turn without attachments writes none.
    EXPECT_FALSE(session.messages[1].metadata_json().contains("external_id"));
}

TEST(ClaudeCodeReader, TitleFallsBackToTheDecodedProjectFolder) {
    test::MemoryFileSystem fs;
    fs.add_dir("/home/me/app");
    // With no user turn there is no text for a title, and with no cwd there is no workspace, so
    // both come from the decoded folder name.
    fs.add_file(kDir + "t.jsonl", R"({"type":"assistant","message":{"content":"Hi."}})");
    const MapEnv env;
    const auto& session = ok_value(parse_claude_code_session({fs, env}, kDir + "t.jsonl"));
    EXPECT_EQ(session.title, "Claude Code: app");
    EXPECT_EQ(session.workspace, "/home/me/app");
}

TEST(ClaudeCodeReader, Failures) {
    test::MemoryFileSystem fs;
    // The user record exists but its content is blank, so no message forms. A transcript without
    // messages is an error, not an empty session.
    fs.add_file("/t/none.jsonl", "{\"type\":\"summary\"}\n{\"type\":\"user\",\"message\":{\"content\":\" \"}}\n");
    // The byte 0xFF cannot occur in UTF-8. The good first line does not save the file, in contrast
    // to the "not json" line of the main transcript, which is valid text and is skipped.
    fs.add_file("/t/bad.jsonl", "{\"type\":\"user\",\"message\":{\"content\":\"hi\"}}\n\xff\n");
    // Bad bytes inside a string of a record that is otherwise whole JSON.
    fs.add_file("/t/bad-text.jsonl",
                "{\"type\":\"user\",\"message\":{\"content\":\"hi\"}}\n\n{\"type\":\"user\",\"message\":{\"content\":\"h\xc3(\"}}\n");
    fs.add_dir("/t/folder");
    const MapEnv env;
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {"/t/none.jsonl", "No valid user/assistant messages found in JSONL file"},
        {"/t/bad.jsonl", "Cannot read Claude session: stream did not contain valid UTF-8 (line 2)"},
        {"/t/bad-text.jsonl", "Cannot read Claude session: stream did not contain valid UTF-8 (line 3)"},
        {"/t/missing.jsonl", "Cannot read Claude session: No such file or directory"},
        {"/t/folder", "Cannot read Claude session: Is a directory"},
    };
    for (const Case& c : cases) {
        const SessionError error = error_value(parse_claude_code_session({fs, env}, c.path));
        EXPECT_EQ(error.message, c.message) << c.path;
        // Callers have just the message to go on: none of these failures carries a hint or a flag,
        // the missing file included.
        EXPECT_EQ(error.hint, std::nullopt);
        EXPECT_FALSE(error.skipped || error.not_found);
    }
}

// Real transcripts: one of a long session with tool calls and CJK text, one of a newer version with
// system, hook and attachment lines between the turns.
TEST(ClaudeCodeReader, ReadsRealTranscripts) {
    const MapEnv env;
    DiskFileSystem fs;
    const std::string dir = std::string(TOLV_FIXTURES) + "/sessions/claude-code/";

    const auto& real = ok_value(parse_claude_code_session({fs, env}, dir + "vct-e9f146fa-3b20-48d0-9be4-d99ca901cae4.jsonl"));
    EXPECT_EQ(real.thread_id, "claude-code-e9f146fa-3b20-48d0-9be4-d99ca901cae4");
    EXPECT_EQ(real.workspace, "/home/wei/repo/claude-code");
    // Ends the test before element 0 is read from a list that is too short.
    ASSERT_GE(real.messages.size(), 10u);
    EXPECT_EQ(real.messages[0].role, "user");
    EXPECT_TRUE(real.messages[0].content.starts_with("幫我檢查一下 go.mod"));
    // The cut comes after 60 characters, then three dots are added. It has to count characters,
    // not bytes: the Chinese ones take three bytes each, and a cut by bytes could split one.
    EXPECT_EQ(real.title, "幫我檢查一下 go.mod 裡面 為何 go版本是 1.23, toolchain 卻是 1.24? 請幫我統一成1.2...");
    EXPECT_EQ(real.messages[0].timestamp, "2025-08-28T12:57:08.611Z");
    std::size_t tool_lines = 0;
    for (const ImportedMessage& message : real.messages) {
        // Adds 1 for each message that holds a tool marker, however many markers it has, so this
        // counts messages and not tool calls.
        tool_lines += message.content.find("[Used tool: ") != std::string::npos;
    }
    EXPECT_GT(tool_lines, 5u);

    const auto& small = ok_value(parse_claude_code_session({fs, env}, dir + "as-small-v2.1.80.jsonl"));
    EXPECT_EQ(small.source, "claude-code");
    // The system, hook and attachment lines must not surface as messages with a role of their own.
    // A failure prints the whole message.
    for (const ImportedMessage& message : small.messages) {
        EXPECT_TRUE(message.role == "user" || message.role == "assistant") << Json(message).dump();
    }
}

}  // namespace
}  // namespace tolv::sessions
