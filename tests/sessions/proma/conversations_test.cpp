/*
 * Tests reading and listing Proma chats, which are stored as one JSON-lines file per conversation
 * plus a shared index, conversations.json, beside the conversations folder. Each test fills an
 * in-memory file system and then parses one file or runs discovery over the folder. Message text
 * comes from the conversation file, while the index adds the title, flags and times, so the tests
 * vary both and check which source wins. Unlike the Pi sessions, these chats have no parent links
 * and no project.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "sessions/discover_sessions.h"
#include "sessions/parse_session.h"
#include "sessions/proma/proma.h"
#include "sessions/session_test_support.h"
#include "support/memory_file_system.h"
#include "tools/session_probe.h"

namespace tolv::sessions {
namespace {

// Ends with a slash because the tests append file names to it directly.
const std::string kConversations = "/home/ann/.proma/conversations/";

// Sets the home folder to /home/ann, so that the default ~/.proma lands where the tests put their
// files.
struct PromaTree : SessionTree {
    PromaTree() : SessionTree("/home/ann") {}
};

// One file mixes good, odd and unreadable lines, and the whole result is compared as text. That
// pins key order and also the difference between a key that is null and one that is absent.
TEST(PromaReader, BuildsMessagesReasoningAndMetadata) {
    PromaTree tree;
    // Ids are matched with case, so "C-42" is passed over. "New conversation" is treated as a
    // placeholder, and the title comes from the messages instead. createdAt is in milliseconds, so
    // 1700000000000 becomes 2023-11-14T22:13:20; updatedAt is not a time and becomes null. The
    // "other" key is not carried over.
    tree.fs.add_file("/home/ann/.proma/conversations.json",
                     R"({"conversations":[{"id":"C-42","title":"wrong case"},)"
                     R"({"id":"c-42","title":" New conversation ","modelId":"m1","pinned":false,"archived":null,)"
                     R"("createdAt":1700000000000,"updatedAt":true,"other":1}]})");
    tree.fs.add_file(kConversations + "c-42.jsonl",
                     "\n"
                     R"({"role":"system","id":"s","content":"  be kind  "})" "\n"
                     "[1,2]\n"
                     "\xff\xfe\n"
                     R"({"role":"user","id":"u1","content":"   ","attachments":[{"filename":"a.png","localPath":"/a.png"},{"fileId":"f2"}]})" "\n"
                     R"({"role":"user","content":"  What is 2+2?  ","createdAt":"2025-01-01T10:00:00Z","reasoning":"  thinking  "})" "\n"
                     R"({"role":"tool","id":"t","content":"4","model":7,"stopped":null,"error":{"code":1},"attachments":null,"toolActivities":[{"name":"calc"}]})" "\n"
                     R"({"role":"assistant","id":"a","content":"","reasoning":"dropped with its record"})" "\n"
                     "{broken\n");
    const ImportedSession session = ok_value(parse_proma_conversation(tree.io(), kConversations + "c-42.jsonl", std::nullopt));
    // The reasoning of a record follows it as a separate assistant message with the same timestamp
    // and "-reasoning" added to the id. The last assistant record has empty content and is dropped
    // together with its reasoning. The title skips the attachment line and uses the first real
    // user text.
    EXPECT_EQ(test::session_json(session).dump(2), R"({
  "thread_id": "proma-chat-c-42",
  "title": "What is 2+2?",
  "source": "proma",
  "project": "Proma Chat",
  "workspace": null,
  "messages": [
    {
      "role": "system",
      "content": "be kind",
      "timestamp": null,
      "metadata": {
        "external_id": "proma-chat-c-42-s"
      }
    },
    {
      "role": "user",
      "content": "[Attachments: a.png, attachment 2]",
      "timestamp": null,
      "metadata": {
        "external_id": "proma-chat-c-42-u1",
        "attachments": [
          {
            "provider": "proma",
            "attachment_id": null,
            "filename": "a.png",
            "media_type": null,
            "size": null,
            "availability": "local_path",
            "message_anchor": {
              "thread_id": "proma-chat-c-42",
              "message_id": "u1",
              "attachment_index": 0
            },
            "provider_payload": {
              "filename": "a.png",
              "localPath": "/a.png"
            }
          },
          {
            "provider": "proma",
            "attachment_id": "f2",
            "filename": null,
            "media_type": null,
            "size": null,
            "availability": "host_must_upload",
            "message_anchor": {
              "thread_id": "proma-chat-c-42",
              "message_id": "u1",
              "attachment_index": 1
            },
            "provider_payload": {
              "fileId": "f2"
            }
          }
        ]
      }
    },
    {
      "role": "user",
      "content": "What is 2+2?",
      "timestamp": "2025-01-01T10:00:00Z",
      "metadata": {
        "external_id": "proma-chat-c-42-2"
      }
    },
    {
      "role": "assistant",
      "content": "thinking",
      "timestamp": "2025-01-01T10:00:00Z",
      "metadata": {
        "external_id": "proma-chat-c-42-2-reasoning",
        "kind": "reasoning"
      },
      "_scaffold": true
    },
    {
      "role": "assistant",
      "content": "4",
      "timestamp": null,
      "metadata": {
        "external_id": "proma-chat-c-42-t",
        "stopped": null,
        "error": {
          "code": 1
        },
        "attachments": [],
        "tool_activities": [
          {
            "name": "calc"
          }
        ]
      }
    }
  ],
  "metadata": {
    "session_id": "c-42",
    "proma_conversation_id": "c-42",
    "source_app": "proma",
    "storage": "chat_jsonl",
    "original_file_path": "/home/ann/.proma/conversations/c-42.jsonl",
    "modelId": "m1",
    "pinned": false,
    "archived": null,
    "created_at": "2023-11-14T22:13:20",
    "updated_at": null
  }
})");

    // Through the import: the reasoning is scaffolding, dropped unless asked for.
    ParseRequest request{kConversations + "c-42.jsonl"};
    // Five messages were parsed and one of them is the reasoning, which leaves 4.
    EXPECT_EQ(ok_value(import_session_file(tree.io(), "proma", request, false)).messages.size(), 4u);
    // A requested id replaces the one from the file name. The thread id is normalised to
    // "proma-chat-x-1", while the message ids keep "X 1" as given.
    request.session_id = "X 1";
    const ImportedSession named = ok_value(import_session_file(tree.io(), "proma", request, true));
    EXPECT_EQ(named.thread_id, "proma-chat-x-1");
    EXPECT_EQ(named.messages[0].metadata_json()["external_id"], "proma-chat-X 1-s");
    // The index has no entry "X 1", so finding m1 shows that the lookup still goes by the file's
    // own name, c-42.
    EXPECT_EQ(named.metadata.get()["modelId"], "m1");
}

TEST(PromaReader, TitlesAndFailures) {
    struct Case {
        // Pasted into the index as raw JSON, so a string has to bring its own quotes and a bare 5
        // stays a number.
        std::string index_title;  // JSON value, or "" for no index entry
        std::string lines;
        std::string expected;  // the title, or "error: " and the message
    };
    const std::string pair = R"({"role":"user","content":"Hello there"})" "\n" R"({"role":"assistant","content":"Hi"})";
    const std::string long_title(300, 't');
    // An index title is trimmed but not shortened, even at 300 characters. The Chinese placeholder
    // and the number 5 both give way to the first user message. A heading such as "# Heading" is
    // not used as a title, which leaves the default "Proma Chat". Reasoning on a user record
    // counts as the assistant message a conversation needs, but a system message does not.
    const Case cases[] = {
        {"\"  Trip plans  \"", pair, "Trip plans"},
        {"\"" + long_title + "\"", pair, long_title},
        {"\"\u65b0\u5bf9\u8bdd\"", pair, "Hello there"},
        {"5", pair, "Hello there"},
        {"", R"({"role":"user","content":"# Heading"})" "\n" R"({"role":"assistant","content":"Hi"})", "Proma Chat"},
        {"", R"({"role":"user","content":"q","reasoning":"r"})", "q"},
        {"", R"({"role":"user","content":"q"})" "\n" R"({"role":"system","content":"s"})",
         "error: Proma chat conversation needs at least one user and one assistant message"},
        {"", "", "error: Proma chat conversation needs at least one user and one assistant message"},
    };
    for (const Case& c : cases) {
        PromaTree tree;
        if (!c.index_title.empty()) {
            // The index sits one level above the conversation file, beside the conversations
            // folder, and that is where the reader looks for it.
            tree.fs.add_file("/d/conversations.json", R"({"conversations":[{"id":"c","title":)" + c.index_title + "}]}");
        }
        tree.fs.add_file("/d/conversations/c.jsonl", c.lines);
        const auto result = parse_proma_conversation(tree.io(), "/d/conversations/c.jsonl", std::nullopt);
        if (const auto* error = std::get_if<SessionError>(&result)) {
            EXPECT_EQ("error: " + error->message, c.expected) << c.lines;
            // Errors about the content carry no hint, in contrast to the failure to open a file
            // below.
            EXPECT_EQ(error->hint, std::nullopt);
        } else {
            EXPECT_EQ(std::get<ImportedSession>(result).title, c.expected) << c.lines;
        }
    }
    PromaTree tree;
    // A missing file is reported as a failure to open, with the path in the hint, whereas an empty
    // file gives the error about missing messages.
    const SessionError missing = error_value(parse_proma_conversation(tree.io(), "/d/conversations/none.jsonl", std::nullopt));
    EXPECT_EQ(missing.message, "Failed to open Proma conversation: No such file or directory");
    EXPECT_EQ(missing.hint, "Check that the file is readable: /d/conversations/none.jsonl");
    EXPECT_FALSE(missing.skipped || missing.not_found);
}

// The records here have roles but no content. Discovery counts roles alone, so it lists files that
// the reader would find no text in.
TEST(PromaDiscovery, ListsConversationsWithBothRoles) {
    PromaTree tree;
    // The number is milliseconds and is used as 1700000000 seconds. The text date is not used, so
    // "text" falls back to its modification time, 6.0.
    tree.fs.add_file("/home/ann/.proma/conversations.json",
                     R"({"conversations":[{"id":"ms","updatedAt":1700000000000},{"id":"text","updatedAt":"2025-01-01"}]})");
    // The times in the records come before the index and the modification time. 10:00 UTC on that
    // day is 1735725600. In the third record createdAt is present but null, and that hides the
    // later created_at, so 1999999999 does not count.
    tree.fs.add_file(kConversations + "mixed.jsonl",
                     R"({"role":"user","createdAt":"2025-01-01T10:00:00Z"})" "\n"
                     R"({"role":"assistant","created_at":1735725600})" "\n"
                     R"({"role":"assistant","createdAt":null,"created_at":1999999999})",
                     4 * kSecond);
    tree.fs.add_file(kConversations + "ms.jsonl", R"({"role":"user"})" "\n" R"({"role":"assistant"})", 5 * kSecond);
    tree.fs.add_file(kConversations + "text.jsonl", R"({"role":"user"})" "\n" R"({"role":"assistant"})", 6 * kSecond);
    // Left out because it has no assistant record. The next file has both roles but the wrong
    // extension, and the one after it shows that subfolders are searched.
    tree.fs.add_file(kConversations + "user-only.jsonl", R"({"role":"user"})");
    tree.fs.add_file(kConversations + "notes.json", R"({"role":"user"})" "\n" R"({"role":"assistant"})");
    tree.fs.add_file(kConversations + "nested/deep.jsonl", R"({"role":"user"})" "\n" R"({"role":"assistant"})");

    DiscoveryRequest request;
    // The chats have no project, so this value filters nothing and project_path is null in each
    // result. The latest updated_at comes first, which puts nested/deep.jsonl last, with no
    // modification time set and so 0.0.
    request.project = "/any/project";
    request.mode = "all";
    const auto listing = ok_value(discover_sessions(tree.io(), "proma", request));
    EXPECT_EQ(test::listing_json(listing).dump(),
              R"([{"path":"/home/ann/.proma/conversations/mixed.jsonl","session_id":"mixed","project_name":null,)"
              R"("project_path":null,"updated_at":1735725600.0,"user_message_count":1,"assistant_message_count":2,)"
              R"("file_modified_at":4.0},)"
              R"({"path":"/home/ann/.proma/conversations/ms.jsonl","session_id":"ms","project_name":null,)"
              R"("project_path":null,"updated_at":1700000000.0,"user_message_count":1,"assistant_message_count":1,)"
              R"("file_modified_at":5.0},)"
              R"({"path":"/home/ann/.proma/conversations/text.jsonl","session_id":"text","project_name":null,)"
              R"("project_path":null,"updated_at":6.0,"user_message_count":1,"assistant_message_count":1,)"
              R"("file_modified_at":6.0},)"
              R"({"path":"/home/ann/.proma/conversations/nested/deep.jsonl","session_id":"deep","project_name":null,)"
              R"("project_path":null,"updated_at":0.0,"user_message_count":1,"assistant_message_count":1,)"
              R"("file_modified_at":0.0}])");

    // The home folder, the conversations folder and one file given all reach the same files.
    for (const char* dir : {"/home/ann/.proma", "/home/ann/.proma/conversations", "~/.proma/conversations/ms.jsonl"}) {
        request.session_dirs = {dir};
        // The two folders hold several chats, so the id narrows each search to the same single
        // result.
        request.session_id = "ms";
        EXPECT_EQ(session_ids(ok_value(discover_sessions(tree.io(), "proma", request))), std::vector<std::string>{"ms"})
            << dir;
    }
    // The error names the project even though it was the id that matched nothing.
    request.session_id = "nothing";
    const SessionError none = error_value(discover_sessions(tree.io(), "proma", request));
    EXPECT_EQ(none.message, "No Proma chat conversations found for project: /any/project");
    EXPECT_EQ(none.hint,
              "Proma chat history is stored under ~/.proma/conversations; set PROMA_HOME or pass --session-dir if "
              "you use a custom Proma data directory.");
    // Unlike the Pi and OMP search, an empty result here does not set not_found.
    EXPECT_FALSE(none.not_found || none.skipped);

    // The folders and the id from the steps above are cleared, so that PROMA_HOME alone decides
    // where to look. It replaces ~/.proma instead of adding to it: the chats there still exist but
    // are no longer found.
    request.session_dirs.clear();
    request.session_id.reset();
    tree.env.set("PROMA_HOME", "/elsewhere");
    EXPECT_EQ(error_value(discover_sessions(tree.io(), "proma", request)).message,
              "No Proma chat conversations found for project: /any/project");
}

}  // namespace
}  // namespace tolv::sessions
