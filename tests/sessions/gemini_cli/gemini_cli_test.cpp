/*
 * Checks that Gemini CLI chat files turn into sessions with the right messages, title and
 * metadata, and that discovery finds the chats belonging to a project. The reader tests pass a
 * path straight to parse_gemini_session, first for sample files on disk, then for small and very
 * long files built in memory. The discovery tests lay out a home folder with a name map, root
 * markers and chat files, then compare the ids, counts and times listed. Tests share only
 * constants, so their order does not matter. The last one runs the probe, which joins finding and
 * reading.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "core/json/bounded_json.h"
#include "sessions/discover_sessions.h"
#include "sessions/gemini_cli/gemini_cli.h"
#include "sessions/session_test_support.h"
#include "support/memory_file_system.h"
#include "tools/session_probe.h"

namespace tolv::sessions {
namespace {

// Ends in a slash, so tests append a folder name directly. It must stay under the home folder that
// GeminiCliTree sets, or discovery would look elsewhere.
const std::string kTmp = "/home/ann/.gemini/tmp/";
// SHA-256 of "/home/ann/app".
const std::string kAppHash = "c6e422ae6b09f558f24611bf74f929338a29dc2b574960ea80fcf4d1bbdd6b57";

struct GeminiCliTree : SessionTree {
    GeminiCliTree() : SessionTree("/home/ann") {}
};

std::string gemini_fixture(std::string_view name) {
    return std::string(TOLV_FIXTURES) + "/sessions/gemini-cli/" + std::string(name);
}

TEST(GeminiReader, ReadsTheClassicChatFiles) {
    // The home folder here leads nowhere, which shows that parsing depends on the given path
    // alone.
    const MapEnv env{{"HOME", "/nowhere"}};
    DiskFileSystem fs;
    const std::string small = gemini_fixture("as-small.json");
    // The whole dump is compared as text, so key order, indentation and explicit nulls are part of
    // the expectation. The fixture path differs between machines and is therefore spliced in
    // between two raw strings.
    EXPECT_EQ(test::session_json(ok_value(parse_gemini_session({fs, env}, small))).dump(2), R"({
  "thread_id": "gemini-cli-session-2026-01-16T18-34-3739ef95",
  "title": "Hello",
  "source": "gemini-cli",
  "project": null,
  "workspace": null,
  "messages": [
    {
      "role": "user",
      "content": "Hello",
      "timestamp": "2026-01-16T18:34:01.000Z"
    },
    {
      "role": "assistant",
      "content": "Hi!",
      "timestamp": "2026-01-16T18:34:02.000Z"
    }
  ],
  "metadata": {
    "session_id": "session-2026-01-16T18-34-3739ef95",
    "project_hash": "0b7dfb1274ee51b336813b17f2ddab1f56b6591f723e7314126bbd502c69e9c9",
    "start_time": "2026-01-16T18:34:00.000Z",
    "last_updated": "2026-01-16T18:34:10.000Z",
    "kind": "chat",
    "directories": null,
    "original_file_path": ")" + small + R"("
  }
})");

    // Tool turns without text, notices and "model" records give no message.
    const auto large = ok_value(parse_gemini_session({fs, env}, gemini_fixture("as-large.json")));
    // An ASSERT rather than an EXPECT, because the next line indexes messages[1] and must not run
    // on a shorter list.
    ASSERT_EQ(large.messages.size(), 2u);
    EXPECT_EQ(large.messages[1].content, "Step 1");
    EXPECT_EQ(large.title, "Run a command");

    EXPECT_EQ(error_value(parse_gemini_session({fs, env}, gemini_fixture("as-schema-drift.json"))).message,
              "Gemini session file missing messages array");
    // The newer JSON-lines form is no single object.
    EXPECT_EQ(error_value(parse_gemini_session({fs, env}, gemini_fixture("as-jsonl_v040.jsonl"))).message,
              "Gemini session file must contain a JSON object");
}

TEST(GeminiReader, MessagesTitlesAndFailures) {
    GeminiCliTree tree;
    // Only the first record yields a message: its empty content gives way to displayContent, whose
    // spaces are kept. The others drop out because "User" has the wrong case, 7 is no object, one
    // has no type and one has only blank text. With no user message left, the title comes from the
    // first directory.
    tree.fs.add_file("/c/a.json", R"({"sessionId":"","directories":["/work/proj/",2],"messages":[
        {"type":"gemini","content":"","displayContent":[{"text":" shown "}],"timestamp":1700000000},
        {"type":"User","content":"no"}, 7, {"content":"untyped"},
        {"type":"gemini","content":{"text":"  "}}]})");
    // No sessionId and no directory that is a string: the id must come from the file name, and
    // there is no workspace to build a title from.
    tree.fs.add_file("/c/b.json", R"({"directories":[3],"messages":[{"type":"gemini","content":"x"}]})");
    // The root folder has no last path component, so it cannot supply a title and the general one
    // is used.
    tree.fs.add_file("/c/c.json", R"({"directories":["/"],"messages":[{"type":"gemini","content":"x"}]})");
    // With a repeated key the later array replaces the earlier one, so the title is "second" and
    // not "first".
    tree.fs.add_file("/c/dup.json", R"({"messages":[{"type":"user","content":"first"}],)"
                                    R"("messages":[{"type":"user","content":"second"}]})");
    tree.fs.add_file("/c/empty.json", "{}");
    tree.fs.add_file("/c/array.json", R"([{"messages":[]}])");
    tree.fs.add_file("/c/broken.json", R"({"messages":[{"type":"user","content":"x"}],)");
    // A well-formed object whose records are all of another type. It must fail with the "no valid
    // messages" error, not with the one for bad JSON.
    tree.fs.add_file("/c/none.json", R"({"messages":[{"type":"info","content":"x"}]})");

    const auto a = ok_value(parse_gemini_session(tree.io(), "/c/a.json"));
    // An empty sessionId is still a string and is kept, so nothing follows the prefix. Only
    // b.json, which lacks the key, falls back to its file stem.
    EXPECT_EQ(a.thread_id, "gemini-cli-");
    EXPECT_EQ(a.title, "Gemini CLI: proj");
    EXPECT_EQ(a.workspace, "/work/proj/");
    EXPECT_EQ(test::session_json(a)["messages"].dump(),
              R"([{"role":"assistant","content":" shown ","timestamp":"2023-11-14T22:13:20"}])");
    // The metadata keeps the directories as they were read, including the 2 that the workspace
    // choice passes over.
    EXPECT_EQ(a.metadata.get()["directories"].dump(), R"(["/work/proj/",2])");

    const auto b = ok_value(parse_gemini_session(tree.io(), "/c/b.json"));
    EXPECT_EQ(b.title, "Gemini CLI Session");
    EXPECT_EQ(b.workspace, std::nullopt);
    EXPECT_EQ(b.thread_id, "gemini-cli-b");
    EXPECT_EQ(ok_value(parse_gemini_session(tree.io(), "/c/c.json")).title, "Gemini CLI Session");
    EXPECT_EQ(ok_value(parse_gemini_session(tree.io(), "/c/dup.json")).title, "second");

    // An empty object, an array around an object, cut-off text and a path never added to the tree
    // all give the same message, so callers cannot tell them apart by it.
    for (const char* path : {"/c/empty.json", "/c/array.json", "/c/broken.json", "/c/gone.json"}) {
        EXPECT_EQ(error_value(parse_gemini_session(tree.io(), path)).message,
                  "Gemini session file must contain a JSON object")
            << path;
    }
    EXPECT_EQ(error_value(parse_gemini_session(tree.io(), "/c/none.json")).message,
              "No valid user/assistant messages found in Gemini session file");
}

// Messages are parsed many at a time: a chat longer than one batch, with a message only the bounded
// reader takes (an integer beyond 64 bits; nesting at the depth bound) in a later batch, reads whole;
// so does one with a message longer than a batch (read alone), the bounded reader's or not; a
// malformed message anywhere fails the file as before.
TEST(GeminiReader, LongChatsReadInBatches) {
    // Together with the message object around it this makes exactly kMaxJsonDepth levels, which is
    // accepted. The file's root object and messages array come on top of that, so the bound
    // applies to the message and not to the whole file. The extra bracket in too-deep.json goes
    // one level over.
    const std::string nested = std::string(kMaxJsonDepth - 1, '[') + std::string(kMaxJsonDepth - 1, ']');
    // Padding that makes each message about 890 bytes, so 1500 of them come to roughly 1.3 million
    // bytes and the odd one, after number 1400, lies far into the file.
    const std::string thoughts(800, 't');
    // Builds a chat of 1500 alternating messages, even numbers from the user and odd ones from
    // gemini. The odd message goes in after number 1400 and so becomes index 1401, which moves
    // each later one up by one: index 1500 holds "message 1499".
    const auto chat = [&](std::string_view odd_message) {
        std::string text = R"({"sessionId":"long","messages":[)";
        for (int i = 0; i < 1500; ++i) {
            text += R"({"type":")" + std::string(i % 2 == 0 ? "user" : "gemini") + R"(","content":"message )" +
                    std::to_string(i) + R"(","timestamp":"2026-01-16T18:34:01Z","thoughts":")" + thoughts + "\"},";
            if (i == 1400) {
                text += odd_message;
                text += ',';
            }
        }
        // The closing info record takes up the comma left by the loop and adds no message, so the
        // total is 1501. Placing lastUpdated after the array shows that reading goes on correctly
        // once the last batch is done.
        text += R"({"type":"info","content":"done"}],"lastUpdated":"2026-01-16T19:00:00Z"})";
        return text;
    };
    GeminiCliTree tree;
    tree.fs.add_file("/c/wide.json", chat(R"({"type":"user","content":"wide","n":123456789012345678901234567890})"));
    tree.fs.add_file("/c/deep.json", chat(R"({"type":"user","content":"deep","n":)" + nested + "}"));
    tree.fs.add_file("/c/too-deep.json", chat(R"({"type":"user","content":"deep","n":[)" + nested + "]}"));
    tree.fs.add_file("/c/malformed.json", chat(R"({"type":"user","content":"bad",})"));
    // The broken array would be replaced by the later one, yet the file must still fail: a syntax
    // error counts even in a value that is thrown away.
    tree.fs.add_file("/c/malformed-then-replaced.json",
                     R"({"messages":[{"type":"user","content":"bad",}],"messages":[{"type":"user","content":"ok"}]})");
    // 3 << 20 is 3,145,728 characters, enough for this single message to exceed a batch.
    const std::string long_text(std::size_t{3} << 20, 'L');
    tree.fs.add_file("/c/long.json", chat(R"({"type":"user","n":1,"content":")" + long_text + R"("})"));
    tree.fs.add_file("/c/long-wide.json",
                     chat(R"({"type":"user","n":123456789012345678901234567890,"content":")" + long_text + R"("})"));
    tree.fs.add_file("/c/long-malformed.json", chat(R"({"type":"user","content":")" + long_text + R"(",})"));

    // Compares the full text of the long message, so a piece lost or repeated at a batch edge
    // would show.
    for (const char* path : {"/c/long.json", "/c/long-wide.json"}) {
        EXPECT_EQ(ok_value(parse_gemini_session(tree.io(), path)).messages[1401].content, long_text) << path;
    }
    for (const char* path : {"/c/wide.json", "/c/deep.json", "/c/long.json", "/c/long-wide.json"}) {
        const auto session = ok_value(parse_gemini_session(tree.io(), path));
        // The count is asserted first because the checks below index up to 1500.
        ASSERT_EQ(session.messages.size(), 1501u) << path;
        EXPECT_EQ(session.messages[0].content, "message 0");
        EXPECT_EQ(session.messages[1400].content, "message 1400");
        EXPECT_EQ(session.messages[1401].role, "user");
        EXPECT_EQ(session.messages[1500].content, "message 1499");
        EXPECT_EQ(session.messages[1500].role, "assistant");
        EXPECT_EQ(session.metadata.get()["last_updated"], "2026-01-16T19:00:00Z");
    }
    for (const char* path :
         {"/c/too-deep.json", "/c/malformed.json", "/c/malformed-then-replaced.json", "/c/long-malformed.json"}) {
        EXPECT_EQ(error_value(parse_gemini_session(tree.io(), path)).message,
                  "Gemini session file must contain a JSON object")
            << path;
    }
}

// The records have a type but no text, since discovery counts by type alone: one user and two
// assistant messages. lastUpdated is in milliseconds and is listed as 1700000000.0 seconds.
const std::string kChat = R"({"sessionId":"s","lastUpdated":1700000000000,"messages":[{"type":"user"},{"type":"gemini"},{"type":"gemini"}]})";

TEST(GeminiDiscovery, FindsTheProjectFolderByHashNameMapAndMarker) {
    GeminiCliTree tree;
    tree.fs.add_file(kTmp + kAppHash + "/chats/session-1.json", kChat, 5 * kSecond);
    // Without sessionId and lastUpdated, the listing takes the id from the file stem and the time
    // from the file, here 4 seconds. A chat with assistant records alone is still listed.
    tree.fs.add_file(kTmp + "mapped/chats/session-m.json", R"({"messages":[{"type":"gemini"}]})", 4 * kSecond);
    tree.fs.add_file(kTmp + "marked/.project_root", "/home/ann/marked\n");
    tree.fs.add_file(kTmp + "marked/chats/session-k.json", R"({"lastUpdated":" 2024-01-01T00:00:00Z ","messages":[{"type":"user"}]})");
    // The app folder is mapped here as well as having a hash folder, so the two ways compete. The
    // last two entries hold names that must not be used as folders.
    tree.fs.add_file("/home/ann/.gemini/projects.json",
                     R"({"projects":{"/home/ann/app":"mapped","/home/ann/mapped":"mapped","/home/ann/up":"../up",)"
                     R"("/home/ann/blank":" "}})");
    // A decoy: if "../up" were cut down to its last part, this chat would be found and the error
    // expected below would not come.
    tree.fs.add_file(kTmp + "up/chats/session-u.json", kChat);

    // The hash folder wins over the name map.
    const auto by_hash = ok_value(discover_gemini_sessions(tree.io(), "/home/ann/app", std::nullopt));
    EXPECT_EQ(test::listing_json(by_hash).dump(),
              R"([{"path":"/home/ann/.gemini/tmp/)" + kAppHash + R"(/chats/session-1.json","session_id":"s",)"
              R"("project_name":null,"project_path":null,"updated_at":1700000000.0,"user_message_count":1,)"
              R"("assistant_message_count":2,"file_modified_at":5.0}])");
    const auto mapped = ok_value(discover_gemini_sessions(tree.io(), "/home/ann/mapped", std::nullopt));
    EXPECT_EQ(session_ids(mapped), std::vector<std::string>{"session-m"});
    EXPECT_EQ(mapped[0].updated_at, 4.0);
    const auto marked = ok_value(discover_gemini_sessions(tree.io(), "/home/ann/marked", std::nullopt));
    EXPECT_EQ(session_ids(marked), std::vector<std::string>{"session-k"});
    EXPECT_EQ(marked[0].updated_at, 1704067200.0);

    // The project is hashed, looked up and compared in its lexical normal form.
    for (const char* project : {"/home/ann/app/", "/home/ann//app", "/home/ann/x/../app/."}) {
        EXPECT_EQ(session_ids(ok_value(discover_gemini_sessions(tree.io(), project, std::nullopt))),
                  std::vector<std::string>{"s"})
            << project;
    }
    EXPECT_EQ(session_ids(ok_value(discover_gemini_sessions(tree.io(), "/home/ann/./mapped/", std::nullopt))),
              std::vector<std::string>{"session-m"});
    EXPECT_EQ(session_ids(ok_value(discover_gemini_sessions(tree.io(), "/home/ann/marked//", std::nullopt))),
              std::vector<std::string>{"session-k"});

    // A mapped name that is no plain folder name counts as no mapping.
    for (const char* project : {"/home/ann/up", "/home/ann/blank"}) {
        const auto error = error_value(discover_gemini_sessions(tree.io(), project, std::nullopt));
        // The message repeats the project as the caller gave it. not_found stays false, unlike the
        // error for an empty listing from discover_sessions.
        EXPECT_EQ(error.message, "Gemini CLI session directory not found for project: " + std::string(project));
        EXPECT_EQ(error.hint, "Make sure Gemini CLI has created sessions for this project.");
        EXPECT_FALSE(error.not_found);
    }
}

// Folders recorded in the name map or a root marker with a trailing slash or a "." step name the
// project too; one recorded exactly as the project is taken first.
TEST(GeminiDiscovery, RecordedFoldersAreComparedInTheirPlainSpelling) {
    GeminiCliTree tree;
    const auto chat = [](const std::string& id) {
        return R"({"sessionId":")" + id + R"(","messages":[{"type":"user"},{"type":"gemini"}]})";
    };
    // The loose spelling of b stands before the exact one, so taking the first match would give
    // "b-loose". The markers m1 and m2 set the same trap for c.
    tree.fs.add_file("/home/ann/.gemini/projects.json",
                     R"({"projects":{"/home/ann/a/":"a","/home/ann/./b":"b-loose","/home/ann/b":"b-exact"}})");
    tree.fs.add_file(kTmp + "a/chats/session-1.json", chat("a"));
    tree.fs.add_file(kTmp + "b-loose/chats/session-1.json", chat("b-loose"));
    tree.fs.add_file(kTmp + "b-exact/chats/session-1.json", chat("b-exact"));
    tree.fs.add_file(kTmp + "m1/.project_root", "/home/ann/c/\n");
    tree.fs.add_file(kTmp + "m1/chats/session-1.json", chat("c-loose"));
    tree.fs.add_file(kTmp + "m2/.project_root", "/home/ann/c\n");
    tree.fs.add_file(kTmp + "m2/chats/session-1.json", chat("c-exact"));
    tree.fs.add_file(kTmp + "m3/.project_root", " /home/ann/./d//\n");
    tree.fs.add_file(kTmp + "m3/chats/session-1.json", chat("d"));
    // A blank marker names no project. Normalizing it like a path could make it equal to ".",
    // which is why "." is looked up at the end and must find nothing.
    tree.fs.add_file(kTmp + "m4/.project_root", "  \n");
    tree.fs.add_file(kTmp + "m4/chats/session-1.json", chat("blank"));
    const std::pair<std::string, std::string> cases[] = {
        {"/home/ann/a", "a"}, {"/home/ann/b", "b-exact"}, {"/home/ann/c", "c-exact"}, {"/home/ann/d", "d"},
    };
    for (const auto& [project, id] : cases) {
        EXPECT_EQ(session_ids(ok_value(discover_gemini_sessions(tree.io(), project, std::nullopt))),
                  std::vector<std::string>{id})
            << project;
    }
    EXPECT_EQ(error_value(discover_gemini_sessions(tree.io(), ".", std::nullopt)).message,
              "Gemini CLI session directory not found for project: .");
}

TEST(GeminiDiscovery, AllProjectsAndWhatIsNotListed) {
    GeminiCliTree tree;
    // Of the files in p1 only this one and session-5.json are listed. The rest fail on the ending,
    // the "session-" prefix, having no user or assistant record, or messages not being an array.
    tree.fs.add_file(kTmp + "p1/chats/session-1.json", kChat, 5 * kSecond);
    tree.fs.add_file(kTmp + "p1/chats/session-2.json.bak", kChat);
    tree.fs.add_file(kTmp + "p1/chats/chat-3.json", kChat);
    tree.fs.add_file(kTmp + "p1/chats/session-4.json", R"({"messages":[{"type":"info"}]})");
    // A sessionId that is not a string is passed over, so the file stem serves as the id.
    tree.fs.add_file(kTmp + "p1/chats/session-5.json", R"({"sessionId":7,"messages":[{"type":"user"}]})", 9 * kSecond);
    tree.fs.add_file(kTmp + "p1/chats/session-6.json", R"({"messages":{}})");
    // If the link were followed, each chat of p1 would be listed twice.
    tree.fs.add_symlink(kTmp + "p2", kTmp + "p1");
    tree.fs.add_dir(kTmp + "p3/chats");

    const auto all = ok_value(discover_gemini_sessions(tree.io(), "__all__", std::nullopt));
    // Newest first: "s" has its lastUpdated of 1700000000 seconds, session-5 only its file time of
    // 9.
    EXPECT_EQ(session_ids(all), (std::vector<std::string>{"s", "session-5"}));
    EXPECT_EQ(session_ids(ok_value(discover_gemini_sessions(tree.io(), "", std::string("session-5")))),
              std::vector<std::string>{"session-5"});

    // Through the dispatcher an empty listing is the not-found error.
    DiscoveryRequest request;
    request.project = "*";
    request.session_id = "none";
    const auto none = error_value(discover_sessions(tree.io(), "gemini-cli", request));
    EXPECT_EQ(none.message, "No gemini-cli sessions found for project: *");
    EXPECT_TRUE(none.not_found);

    // With no tmp folder at all, even a search over all projects fails with the missing-directory
    // error instead of giving an empty list.
    GeminiCliTree empty;
    EXPECT_EQ(error_value(discover_gemini_sessions(empty.io(), "*", std::nullopt)).message,
              "Gemini CLI session directory not found for project: *");
}

TEST(GeminiDiscovery, ThroughTheProbe) {
    GeminiCliTree tree;
    // The folder is named by the project's hash, so the probe has to go from the project path to
    // the chat by itself. These messages carry text, because the chat is read here and not just
    // counted.
    tree.fs.add_file(kTmp + kAppHash + "/chats/session-1.json",
                     R"({"sessionId":"s","messages":[{"type":"user","content":"Go"},{"type":"gemini","content":"ok"}]})");
    std::ostringstream out;
    std::ostringstream err;
    test::ProbeIo io{tree.fs, tree.env, out, err};
    EXPECT_EQ(test::run_session_probe({"preview", "gemini-cli", "/home/ann/app"}, io), 0) << err.str();
    EXPECT_NE(out.str().find("gemini-cli-s"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace tolv::sessions
