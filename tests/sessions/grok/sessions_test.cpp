/*
 * Checks how Grok session folders are read and listed, where summary.json describes a session and
 * updates.jsonl holds its conversation as a stream of text chunks. Small helpers build update
 * lines, which the tests join into files in an in-memory tree. The reader tests follow those
 * chunks into joined messages with keys, times and a title. The discovery tests add folders below
 * the sessions directory and check which are listed, in what order and with what activity time.
 * Each case that needs other files gets a fresh tree, so nothing carries over between them.
 */
#include <gtest/gtest.h>


#include <nlohmann/json.hpp>

#include "core/env.h"
#include "sessions/discover_sessions.h"
#include "sessions/grok/grok.h"
#include "sessions/parse_session.h"
#include "sessions/session_test_support.h"
#include "support/memory_file_system.h"
#include "tools/session_probe.h"

namespace tolv::sessions {
namespace {

const std::string kSessions = "/home/ann/.grok/sessions";

struct GrokTree : SessionTree {
    GrokTree() : SessionTree("/home/ann") {}
};

// Builds one update line. The text is escaped by the JSON library, but meta and extra are pasted
// in raw: meta must be a complete JSON value, and extra must be whole members ending in a comma,
// such as "id":"e2", with that comma. The closing newline lets calls be joined with + into a file.
std::string chunk(std::string_view kind, std::string_view text, std::string_view meta = "{}",
                  std::string_view extra = "") {
    return R"({"method":"session/update",)" + std::string(extra) + R"("params":{"update":{"sessionUpdate":")" +
           std::string(kind) + R"(","content":{"type":"text","text":)" + Json(std::string(text)).dump() +
           R"(},"_meta":)" + std::string(meta) + "}}}\n";
}

std::string grok_user(std::string_view text, std::string_view meta = "{}", std::string_view extra = "") {
    return chunk("user_message_chunk", text, meta, extra);
}

std::string agent(std::string_view text, std::string_view meta = "{}", std::string_view extra = "") {
    return chunk("agent_message_chunk", text, meta, extra);
}

TEST(GrokReader, JoinsChunksAndKeepsTheSummary) {
    GrokTree tree;
    const std::string dir = kSessions + "/g/s1/";
    // The padded id and title come out trimmed. The agent name is no string and becomes null,
    // while both times go into the metadata just as they stand, even "later".
    tree.fs.add_file(dir + "summary.json",
                     R"({"info":{"id":" s1 ","cwd":"/work/app"},"session_summary":"  Fix the build  ",)"
                     R"("current_model_id":"grok-4","agent_name":7,"created_at":1700000000,"updated_at":"later"})");
    tree.fs.add_file(
        dir + "updates.jsonl",
        grok_user("<system>be brief</system>", R"({"promptId":"p0"})", R"("id":"e1","timestamp":"2025-01-02T03:04:05Z",)") +
            "\n\n" +
            grok_user("Hel", R"({"promptId":"p1","agentTimestampMs":1700000000123})", R"("id":"e2",)") +
            grok_user("lo", R"({"promptId":"p1","agentTimestampMs":1800000000000})") +
            R"({"params":{"update":{"sessionUpdate":"tool_call","content":"x"}}})" "\n" + "not json\n" +
            agent(" world", R"({"promptIndex":3,"timestampMs":"  "})", R"("timestamp":1700000001000000,)") +
            agent("!", R"({"promptIndex":"3"})") + agent("again", R"({"promptIndex":2.5})") +
            agent("   ", R"({"promptIndex":4})") + agent("neg", R"({"promptIndex":-1})"));
    const ImportedSession session = ok_value(parse_grok_session(tree.io(), dir + "summary.json"));
    EXPECT_EQ(test::session_json(session).dump(2), R"({
  "thread_id": "grok-s1",
  "title": "Fix the build",
  "source": "grok",
  "project": null,
  "workspace": "/work/app",
  "messages": [
    {
      "role": "user",
      "content": "<system>be brief</system>",
      "timestamp": "2025-01-02T03:04:05Z",
      "metadata": {
        "external_id": "grok-update-1",
        "grok_chunk_key": "user:p0",
        "grok_session_update": "user_message_chunk",
        "grok_event_id": "e1",
        "source_app": "grok"
      }
    },
    {
      "role": "user",
      "content": "Hello",
      "timestamp": "2023-11-14T22:13:20",
      "metadata": {
        "external_id": "grok-update-4",
        "grok_chunk_key": "user:p1",
        "grok_session_update": "user_message_chunk",
        "grok_event_id": "e2",
        "source_app": "grok"
      }
    },
    {
      "role": "assistant",
      "content": " world!",
      "timestamp": "2023-11-14T22:13:21",
      "metadata": {
        "external_id": "grok-update-8",
        "grok_chunk_key": "assistant:3",
        "grok_session_update": "agent_message_chunk",
        "grok_event_id": null,
        "source_app": "grok"
      }
    },
    {
      "role": "assistant",
      "content": "again",
      "timestamp": null,
      "metadata": {
        "external_id": "grok-update-10",
        "grok_chunk_key": "assistant:10",
        "grok_session_update": "agent_message_chunk",
        "grok_event_id": null,
        "source_app": "grok"
      }
    },
    {
      "role": "assistant",
      "content": "neg",
      "timestamp": null,
      "metadata": {
        "external_id": "grok-update-12",
        "grok_chunk_key": "assistant:-1",
        "grok_session_update": "agent_message_chunk",
        "grok_event_id": null,
        "source_app": "grok"
      }
    }
  ],
  "metadata": {
    "session_id": "s1",
    "grok_session_id": "s1",
    "cwd": "/work/app",
    "model": "grok-4",
    "agent_name": null,
    "created_at": 1700000000,
    "updated_at": "later",
    "original_file_path": "/home/ann/.grok/sessions/g/s1/summary.json",
    "updates_file_path": "/home/ann/.grok/sessions/g/s1/updates.jsonl"
  }
})");
}

TEST(GrokReader, ChunksOfOnePromptSplitByAnotherRoleMakeTwoMessages) {
    GrokTree tree;
    tree.fs.add_file("/s/x/updates.jsonl", agent("a", R"({"promptId":"p1"})") + grok_user("u", R"({"promptId":""})") +
                                               agent("b", R"({"promptId":"p1","promptIndex":9})") + agent("c") +
                                               agent("d"));
    const ImportedSession session = ok_value(parse_grok_session(tree.io(), "/s/x/updates.jsonl"));
    std::vector<std::string> keys;
    for (const ImportedMessage& message : session.messages) {
        // Key and text are joined into one string so that a single comparison covers the order,
        // the grouping and the content.
        keys.push_back(message.metadata_json()["grok_chunk_key"].get<std::string>() + "=" +
                       message.content);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"assistant:p1=a", "user:=u", "assistant:p1=b", "assistant:4=c",
                                              "assistant:5=d"}));
    // No summary: the folder names the session, the first real prompt titles it.
    EXPECT_EQ(session.thread_id, "grok-x");
    EXPECT_EQ(session.title, "u");
    EXPECT_EQ(session.metadata.get()["model"], nullptr);
    EXPECT_EQ(session.metadata.get()["cwd"], nullptr);
}

TEST(GrokReader, OneInstantInAnyUnitGivesOneTime) {
    GrokTree tree;
    std::string updates;
    // The same instant in seconds, milliseconds, microseconds and nanoseconds. The unit is judged
    // by size, whatever the field name says, and the half second is dropped from the result.
    for (const char* stamp : {"1700000000", "1700000000500", "1700000000500000", "1700000000500000000"}) {
        updates += agent("x", std::string(R"({"agentTimestampMs":)") + stamp + "}");
    }
    // The two sides of the border between units: 10000000000 is still read as seconds, while
    // 10000000001 is read as milliseconds and so means about 10000000 seconds.
    updates += agent("x", R"({"agentTimestampMs":10000000000})") + agent("x", R"({"agentTimestampMs":10000000001})");
    // The user chunk is needed because a session without both roles is refused. The stamped chunks
    // have no prompt id, so each is keyed by its own line and remains a separate message.
    tree.fs.add_file("/s/x/updates.jsonl", grok_user("hi") + updates);
    const ImportedSession session = ok_value(parse_grok_session(tree.io(), "/s/x/updates.jsonl"));
    std::vector<std::string> times;
    // Starts at 1 to skip the user message, which has no time.
    for (std::size_t i = 1; i < session.messages.size(); ++i) {
        ASSERT_TRUE(session.messages[i].timestamp) << i;
        times.emplace_back(*session.messages[i].timestamp);
    }
    EXPECT_EQ(times, (std::vector<std::string>{"2023-11-14T22:13:20", "2023-11-14T22:13:20", "2023-11-14T22:13:20",
                                               "2023-11-14T22:13:20", "2286-11-20T17:46:40", "1970-04-26T17:46:40"}));
}

TEST(GrokReader, TitlesAndFailures) {
    struct Case {
        std::string summary;
        std::string updates;
        std::string expected;  // the title, or "error: " and the message
    };
    // The user text is an environment block and not a real prompt, so it cannot become the title.
    // That lets the cases below reach the fallbacks after the prompt.
    const std::string pair = grok_user("<environment_context>x</environment_context>") + agent("ok");
    // Titles are tried in order: the summary text, the first real prompt, the last part of the
    // working folder, then a fixed text. A summary of 150 characters is cut to 120 with nothing
    // added, while a prompt of 70 is cut to 60 plus three dots. Folder names work with either kind
    // of slash and with one at the end. Blank chunks and unknown update kinds count as no
    // messages, which is a different error from having one role only.
    const Case cases[] = {
        {R"({"session_summary":")" + std::string(150, 'a') + R"("})", pair, std::string(120, 'a')},
        {R"({"session_summary":"  ","cwd":"/home/dev/app/"})", pair, "Grok: app"},
        {R"({"info":{"cwd":"C:\\work\\proj\\"}})", pair, "Grok: proj"},
        {R"({"cwd":""})", pair, "Grok Session"},
        {"{}", grok_user(std::string(70, 'b')) + agent("ok"), std::string(60, 'b') + "..."},
        {"{}", "", "error: No valid user/assistant messages found in Grok session"},
        {"{}", grok_user("  ") + agent("\n"), "error: No valid user/assistant messages found in Grok session"},
        {"{}", R"({"params":{"update":{"sessionUpdate":"future_update","content":"x"}}})", "error: No valid user/assistant messages found in Grok session"},
        {"{}", grok_user("a") + grok_user("b"), "error: Grok session needs at least one user and one assistant message"},
        {"{}", "\xff\n", "error: Cannot read Grok updates: stream did not contain valid UTF-8 (line 1)"},
    };
    for (const Case& c : cases) {
        // A new tree for each case, since both files use the same paths every time.
        GrokTree tree;
        tree.fs.add_file("/s/x/summary.json", c.summary);
        tree.fs.add_file("/s/x/updates.jsonl", c.updates);
        const auto result = parse_grok_session(tree.io(), "/s/x/summary.json");
        // The result is a variant, so a failure is turned into the "error: " form and checked
        // against the same expected column as a title.
        if (const auto* error = std::get_if<SessionError>(&result)) {
            EXPECT_EQ("error: " + error->message, c.expected) << c.summary;
            EXPECT_FALSE(error->hint || error->skipped || error->not_found);
        } else {
            EXPECT_EQ(std::get<ImportedSession>(result).title, c.expected) << c.summary;
        }
    }
    // Here the summary exists without its updates file. The error names the path that was derived
    // from the summary's folder.
    GrokTree tree;
    tree.fs.add_file("/s/x/summary.json", "{}");
    EXPECT_EQ(error_value(parse_grok_session(tree.io(), "/s/x/summary.json")).message,
              "Grok updates file not found: /s/x/updates.jsonl");
    // A bare name reads the current folder.
    tree.fs.add_file("/s/y/updates.jsonl", pair);
    tree.fs.set_current_dir("/s/y");
    EXPECT_EQ(ok_value(parse_grok_session(tree.io(), "updates.jsonl")).metadata.get()["updates_file_path"],
              "./updates.jsonl");
}

TEST(GrokSummary, IdentityAndWorkingFolder) {
    // A blank info.id does not count, so the search goes on to sessionId.
    EXPECT_EQ(grok_session_id(Json::parse(R"({"info":{"id":" "},"sessionId":"abc"})"), "/s/g/x/summary.json"), "abc");
    // A number is not taken as an id, and the name of the folder holding the summary is used.
    EXPECT_EQ(grok_session_id(Json::parse(R"({"session_id":5})"), "/s/g/xyz/summary.json"), "xyz");
    // A bare file name has no folder part to fall back on, so the id is empty.
    EXPECT_EQ(grok_session_id(Json::object(), "summary.json"), "");
    // The working folder is returned with its spaces, unlike the id, which is trimmed. The one
    // inside info wins over the outer one if it is a string.
    EXPECT_EQ(grok_summary_cwd(Json::parse(R"({"info":{"cwd":" /a "},"cwd":"/b"})")), " /a ");
    EXPECT_EQ(grok_summary_cwd(Json::parse(R"({"info":{"cwd":1},"cwd":"/b"})")), "/b");
    // A root folder is still a given folder, so the title keeps its prefix with an empty name
    // after it and does not become "Grok Session".
    EXPECT_EQ(grok_session_title(std::nullopt, std::string("/")), "Grok: ");
}

// Adds whole session folders and lists them. In add the time of the updates file comes before that
// of the summary, and both default to 0, which the activity time treats as no time at all.
struct Listing : GrokTree {
    void add(const std::string& folder, const std::string& summary, const std::string& updates,
             std::int64_t updates_ns = 0, std::int64_t summary_ns = 0) {
        fs.add_file(kSessions + "/" + folder + "/summary.json", summary, summary_ns);
        fs.add_file(kSessions + "/" + folder + "/updates.jsonl", updates, updates_ns);
    }
    SessionResult<std::vector<DiscoveredSession>> list(std::string project,
                                                       std::optional<std::string> id = std::nullopt) {
        return discover_grok_sessions(io(), project, id);
    }
};

TEST(GrokDiscovery, ListsSessionFoldersTwoLevelsDownWithBothRoles) {
    Listing tree;
    // Counts as two user and three assistant messages: without prompt ids each chunk stands alone,
    // and the blank one is not counted.
    const std::string both = grok_user("a") + grok_user("b") + agent("x") + agent("y") + agent("z") + agent(" ");
    // Its working folder ends in a slash and the next one has a "." step, yet both must match
    // "/work/app".
    tree.add("g1/old", R"({"info":{"id":"old","cwd":"/work/app/"}})", both, 100 * kSecond, 7 * kSecond);
    tree.add("g1/new", R"({"session_id":"new","cwd":"/work/./app","updated_at":1700000000000})", grok_user("a") + agent("b"));
    // Has no assistant message, so it is missing even from the listing of all projects below.
    tree.add("g2/user-only", R"({"cwd":"/work/app"})", grok_user("a"));
    tree.add("g2/other", R"({"cwd":"/work/else"})", both);
    // Lies only one level below the sessions folder, so it is no session folder although both
    // files are there. The two g3 folders are at the right depth but lack one file each.
    tree.fs.add_file(kSessions + "/flat/summary.json", R"({"cwd":"/work/app"})");
    tree.fs.add_file(kSessions + "/flat/updates.jsonl", both);
    tree.fs.add_file(kSessions + "/g3/no-summary/updates.jsonl", both);
    tree.fs.add_file(kSessions + "/g3/no-updates/summary.json", R"({"cwd":"/work/app"})");

    const auto listing = ok_value(tree.list("/work/app"));
    // "new" leads with 1700000000 from its summary. "old" has no time in its summary and takes the
    // 100 seconds of its updates file, while file_modified_at shows the 7 seconds of summary.json.
    EXPECT_EQ(test::listing_json(listing).dump(),
              R"([{"path":"/home/ann/.grok/sessions/g1/new/summary.json","session_id":"new","project_name":null,)"
              R"("project_path":null,"updated_at":1700000000.0,"user_message_count":1,"assistant_message_count":1,)"
              R"("file_modified_at":0.0},)"
              R"({"path":"/home/ann/.grok/sessions/g1/old/summary.json","session_id":"old","project_name":null,)"
              R"("project_path":null,"updated_at":100.0,"user_message_count":2,"assistant_message_count":3,)"
              R"("file_modified_at":7.0}])");
    EXPECT_EQ(session_ids(ok_value(tree.list("__all__"))), (std::vector<std::string>{"new", "old", "other"}));
    EXPECT_EQ(session_ids(ok_value(tree.list("", std::string("old")))), std::vector<std::string>{"old"});
    // Ids must match in full: "ol" does not find "old", and the result is an empty list, not an
    // error.
    EXPECT_EQ(session_ids(ok_value(tree.list("*", std::string("ol")))), std::vector<std::string>{});
}

TEST(GrokDiscovery, ActivityTimes) {
    struct Case {
        std::string summary;
        std::string updates;
        double updated_at;
    };
    const std::string pair = grok_user("a") + agent("b");
    // The updates file is dated 50 and the summary 3, so each result shows its source. A zero,
    // blank or unreadable updated_at is passed over. A time inside the updates is used when it is
    // 1700000000, but with 10 the file's 50 is listed.
    const Case cases[] = {
        {R"({"updated_at":0})", pair, 50},
        {R"({"updated_at":"  "})", pair, 50},
        {R"({"updated_at":"soon"})", pair, 50},
        {R"({"updated_at":"2023-11-14T22:13:20.5Z"})", pair, 1700000000.5},
        {"{}", R"({"timestamp":1700000000})" "\n" + pair, 1700000000},
        {"{}", R"({"timestamp":" 2023-11-14T22:13:20Z "})" "\n" + pair, 1700000000},
        {"{}", R"({"timestamp":10})" "\n" + pair, 50},
    };
    for (const Case& c : cases) {
        Listing tree;
        tree.add("g/s", c.summary, c.updates, 50 * kSecond, 3 * kSecond);
        const auto listing = ok_value(tree.list(""));
        ASSERT_EQ(listing.size(), 1u) << c.summary;
        EXPECT_EQ(listing[0].updated_at, c.updated_at) << c.summary << c.updates;
    }
    // Nothing at all: the summary's own time.
    Listing tree;
    // With the updates file at time 0 and no time in either text, only the summary file's 3
    // seconds remain.
    tree.add("g/s", "{}", pair, 0, 3 * kSecond);
    EXPECT_EQ(ok_value(tree.list(""))[0].updated_at, 3);
}

TEST(GrokDiscovery, HomeAndMissingFolder) {
    Listing tree;
    // The folder does not exist yet, which is an error with a hint. Once it exists but is empty,
    // the same call succeeds with an empty list.
    const SessionError missing = error_value(tree.list(""));
    EXPECT_EQ(missing.message, "Grok sessions directory not found: /home/ann/.grok/sessions");
    EXPECT_EQ(missing.hint, "Make sure Grok has created sessions");
    EXPECT_FALSE(missing.not_found || missing.skipped);

    tree.fs.add_dir(kSessions);
    EXPECT_EQ(ok_value(tree.list("")).size(), 0u);
    // A blank GROK_HOME counts as not set. Taken as a path, it would lead away from the empty
    // default folder that makes this call succeed.
    tree.env.set("GROK_HOME", "  ");
    EXPECT_EQ(ok_value(tree.list("")).size(), 0u);
    // The leading "~" stands for the home folder, and "sessions" is added below the result.
    tree.env.set("GROK_HOME", "~/alt");
    tree.fs.add_file("/home/ann/alt/sessions/g/s/summary.json", "{}");
    tree.fs.add_file("/home/ann/alt/sessions/g/s/updates.jsonl", grok_user("a") + agent("b"));
    EXPECT_EQ(session_ids(ok_value(tree.list(""))), std::vector<std::string>{"s"});

    // Through the frame: session folders given are ignored, an empty listing is the frame's error.
    DiscoveryRequest request;
    // GROK_HOME still points to the folder with session "s", but that session has no working
    // folder and so cannot match this project.
    request.project = "/elsewhere";
    request.session_dirs = {"/home/ann/alt/sessions/g/s"};
    const SessionError none = error_value(discover_sessions(tree.io(), "grok", request));
    EXPECT_EQ(none.message, "No grok sessions found for project: /elsewhere");
    EXPECT_TRUE(none.not_found);
}

// The real sample: its updates hold tool calls and no message chunk, so it reads as no conversation
// and is not listed; a folder holding only chat_history.jsonl is no session at all.
TEST(GrokSamples, ToolCallsOnlyAndChatHistoryOnly) {
    GrokTree tree;
    const std::string dir = kSessions + "/group/grok-session-test/";
    // The samples are read from the fixtures and stored in the memory tree at the depth discovery
    // expects, so the missing listing is due to their content and not to their place.
    tree.fs.add_file(dir + "summary.json", read_session_fixture("grok/vct-session/summary.json"));
    tree.fs.add_file(dir + "updates.jsonl", read_session_fixture("grok/vct-session/updates.jsonl"));
    tree.fs.add_file(kSessions + "/group/chat-only/summary.json", read_session_fixture("grok/as-session/summary.json"));
    tree.fs.add_file(kSessions + "/group/chat-only/chat_history.jsonl", read_session_fixture("grok/as-session/chat_history.jsonl"));
    // Goes through parse_session, so choosing the reader by the name "grok" is covered too.
    EXPECT_EQ(error_value(parse_session(tree.io(), "grok", ParseRequest{dir + "summary.json"})).message,
              "No valid user/assistant messages found in Grok session");
    DiscoveryRequest request;
    request.project = "/workspace/demo";
    EXPECT_EQ(error_value(discover_sessions(tree.io(), "grok", request)).message,
              "No grok sessions found for project: /workspace/demo");
}

}  // namespace
}  // namespace tolv::sessions
