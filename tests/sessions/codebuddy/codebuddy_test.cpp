/*
 * Checks reading and discovery of CodeBuddy and WorkBuddy transcripts, which go through the same
 * functions with a source id as the switch. That id decides the thread prefix, the metadata keys,
 * the product name in messages and the config folder. The reader tests feed in JSONL or one JSON
 * document and compare the session; the discovery tests fill an in-memory home and compare the
 * listing. The last test goes through the general import function and the probe command, to show
 * that both know these sources.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "sessions/codebuddy/codebuddy.h"
#include "sessions/parse_session.h"
#include "sessions/session_test_support.h"
#include "support/memory_file_system.h"
#include "tools/session_probe.h"

namespace tolv::sessions {
namespace {


// Puts home at /home/ann, so the default root is /home/ann/.codebuddy/projects and a ~ in a
// setting or a given path resolves there.
struct CodebuddyTree : SessionTree {
    CodebuddyTree() : SessionTree("/home/ann") {}
};

std::string codebuddy_fixture(std::string_view name) {
    return std::string(TOLV_FIXTURES) + "/sessions/" + std::string(name);
}

TEST(CodeBuddyReader, ReadsTheSampleWithMixedEpochUnits) {
    // The transcript is given by its full path, so reading it must not depend on a usable home
    // folder.
    const MapEnv env{{"HOME", "/nowhere"}};
    DiskFileSystem fs;
    const std::string path = codebuddy_fixture("codebuddy/as-small.jsonl");
    // With no id passed in, the session id comes from the transcript; the file name, as-small, is
    // not used.
    const auto session = ok_value(parse_codebuddy_session({fs, env}, "codebuddy", path, std::nullopt));
    // The external ids end in 1, 2 and 5 because they number the records of the transcript, not
    // the messages made from them. The path is spliced into the expected text unescaped, so it
    // must not contain a character that JSON would escape.
    EXPECT_EQ(test::session_json(session).dump(2), R"({
  "thread_id": "codebuddy-codebuddy_stage0_small",
  "title": "Read hello.py and summarize this tiny project.",
  "source": "codebuddy",
  "project": null,
  "workspace": "/tmp/as-buddy-fixture/project",
  "messages": [
    {
      "role": "user",
      "content": "Read hello.py and summarize this tiny project.",
      "timestamp": "2026-05-01T16:00:01",
      "metadata": {
        "external_id": "codebuddy-codebuddy_stage0_small-message-1"
      }
    },
    {
      "role": "assistant",
      "content": "I will read the file.",
      "timestamp": "2026-05-01T16:00:02",
      "metadata": {
        "external_id": "codebuddy-codebuddy_stage0_small-message-2"
      }
    },
    {
      "role": "assistant",
      "content": "The project contains a single Python file that prints a fixture greeting.",
      "timestamp": "2026-05-01T16:00:04",
      "metadata": {
        "external_id": "codebuddy-codebuddy_stage0_small-message-5"
      }
    }
  ],
  "metadata": {
    "session_id": "codebuddy_stage0_small",
    "codebuddy_session_id": "codebuddy_stage0_small",
    "source_app": "codebuddy",
    "storage": "jsonl",
    "original_file_path": ")" + path + R"(",
    "cwd": "/tmp/as-buddy-fixture/project"
  }
})");

    // The other source id changes the thread prefix and the metadata key, which becomes
    // workbuddy_session_id.
    const auto work = ok_value(
        parse_codebuddy_session({fs, env}, "workbuddy", codebuddy_fixture("workbuddy/as-small.jsonl"), std::nullopt));
    EXPECT_EQ(work.thread_id, "workbuddy-workbuddy_stage0_small");
    EXPECT_EQ(work.messages.size(), 3u);
    EXPECT_EQ(work.messages[0].timestamp, "2026-05-01T18:00:01");
    EXPECT_EQ(work.metadata.get()["workbuddy_session_id"], "workbuddy_stage0_small");
}

TEST(CodeBuddyReader, RecordsBecomeMessagesByTheirIndex) {
    CodebuddyTree tree;
    const std::string path = "/home/ann/.codebuddy/projects/hash-1/s.jsonl";
    // Records 0, 2 and 4 become messages and keep those numbers. The role bot is not known, and a
    // blank text makes no message. Human counts as user and ai as assistant; the last record gives
    // its role in type and its text under message.
    tree.fs.add_file(path,
                     R"({"role":"system","content":"You are helpful","uuid":null,"id":"i"})" "\n"
                     R"({"role":"bot","content":"skipped"})" "\n"
                     R"({"role":"Human","isMeta":true,"content":"Fix the build","id":7})" "\n"
                     R"({"role":"user","content":"   "})" "\n"
                     R"({"type":"ai","message":{"content":[{"type":"text","text":"Done"}]},"message_id":"m"})" "\n");
    // The id passed in replaces the file name s. It goes unchanged into the external ids and the
    // metadata, while the thread id gets the lower-case, hyphenated form my-session.
    const auto session = ok_value(parse_codebuddy_session(tree.io(), "codebuddy", path, std::string("My Session")));
    // A uuid that is present wins even when it is null: record 0 also has the id i, yet its
    // event_id is null. An id keeps its JSON type, so 7 stays a number. isMeta marks a message as
    // scaffold, but its text still supplies the title here. The folder after "projects" becomes
    // codebuddy_project_hash.
    EXPECT_EQ(test::session_json(session).dump(), R"({"thread_id":"codebuddy-my-session","title":"Fix the build",)"
              R"("source":"codebuddy","project":null,"workspace":null,"messages":[)"
              R"({"role":"system","content":"You are helpful","timestamp":null,)"
              R"("metadata":{"external_id":"codebuddy-My Session-message-0","event_id":null},"_scaffold":true},)"
              R"({"role":"user","content":"Fix the build","timestamp":null,)"
              R"("metadata":{"external_id":"codebuddy-My Session-message-2","event_id":7},"_scaffold":true},)"
              R"({"role":"assistant","content":"Done","timestamp":null,)"
              R"("metadata":{"external_id":"codebuddy-My Session-message-4","event_id":"m"}}],)"
              R"("metadata":{"session_id":"My Session","codebuddy_session_id":"My Session","source_app":"codebuddy",)"
              R"("storage":"jsonl","original_file_path":"/home/ann/.codebuddy/projects/hash-1/s.jsonl",)"
              R"("codebuddy_project_hash":"hash-1"}})");
}

TEST(CodeBuddyReader, ADocumentReadsLikeItsLines) {
    CodebuddyTree tree;
    // The first time is in seconds and the second in milliseconds, one second apart once both are
    // read correctly.
    const std::string lines = R"({"sessionId":"s1","cwd":"/w","role":"user","content":"Hi","timestamp":1700000000})" "\n"
                              R"({"role":"assistant","content":"Hello","timestamp":1700000001000})" "\n";
    tree.fs.add_file("/a/s1.jsonl", lines);
    // No single line of this text is whole JSON: the first opens the array, the second ends in a
    // comma and the third closes the outer brackets. Reading it line by line would find no record,
    // so it has to be parsed as one document.
    tree.fs.add_file("/b/s1.json", "{\"messages\": [\n" R"({"sessionId":"s1","cwd":"/w","role":"user","content":"Hi","timestamp":1700000000},)"
                                   "\n" R"({"role":"assistant","content":"Hello","timestamp":1700000001000}]})" "\n");
    auto from_lines = ok_value(parse_codebuddy_session(tree.io(), "workbuddy", "/a/s1.jsonl", std::nullopt));
    auto from_document = ok_value(parse_codebuddy_session(tree.io(), "workbuddy", "/b/s1.json", std::nullopt));
    // Outside a "projects" folder there is no project hash.
    EXPECT_FALSE(from_lines.metadata.get().contains("workbuddy_project_hash"));
    // The path is the one field that has to differ, so it is made equal before the two sessions
    // are compared as a whole.
    from_document.metadata.get()["original_file_path"] = "/a/s1.jsonl";
    EXPECT_EQ(test::session_json(from_document), test::session_json(from_lines));
    EXPECT_EQ(from_document.metadata.get()["storage"], "jsonl");
}

TEST(CodeBuddyReader, Failures) {
    CodebuddyTree tree;
    // Blank lines hold no event, which is a different error from having events of just one role,
    // as in the next file.
    tree.fs.add_file("/empty.jsonl", "\n \n");
    tree.fs.add_file("/users.jsonl", R"({"role":"user","content":"a"})");
    // The environment text counts as the user message that a session needs, so this file is
    // accepted. It is kept out of the title, though, which falls back to the product name, and the
    // thread id comes from the file name.
    tree.fs.add_file("/scaffold.jsonl", R"({"role":"user","content":"<environment_context>x</environment_context>"})" "\n"
                                        R"({"role":"assistant","content":"ok"})");
    EXPECT_EQ(error_value(parse_codebuddy_session(tree.io(), "codebuddy", "/empty.jsonl", std::nullopt)).message,
              "No valid CodeBuddy events found in session file");
    EXPECT_EQ(error_value(parse_codebuddy_session(tree.io(), "workbuddy", "/users.jsonl", std::nullopt)).message,
              "WorkBuddy: session needs at least one user and one assistant message");
    EXPECT_EQ(error_value(parse_codebuddy_session(tree.io(), "workbuddy", "/gone.jsonl", std::nullopt)).message,
              "Cannot read CodeBuddy session: No such file or directory");
    const auto scaffold = ok_value(parse_codebuddy_session(tree.io(), "codebuddy", "/scaffold.jsonl", std::nullopt));
    EXPECT_EQ(scaffold.title, "CodeBuddy Session");
    EXPECT_EQ(scaffold.thread_id, "codebuddy-scaffold");
}

TEST(CodeBuddyDiscovery, ListsTheProjectsTranscriptsNewestFirst) {
    CodebuddyTree tree;
    const std::string root = "/home/ann/.codebuddy/projects/";
    // Gives one user and one assistant turn, the least a listed transcript needs. The times go in
    // as raw JSON, so a text time brings its own quotes and null means no time.
    const auto pair = [](std::string_view cwd, std::string_view user_time, std::string_view answer_time) {
        return R"({"cwd":")" + std::string(cwd) + R"(","role":"user","content":"q","timestamp":)" + std::string(user_time) +
               "}\n" R"({"role":"assistant","content":"a","timestamp":)" + std::string(answer_time) + "}\n";
    };
    // updated_at is the later of the two times: 1700000100000 milliseconds become 1700000100
    // seconds. The trailing slash here and the "./" in the next file must not stop the cwd from
    // matching the project.
    tree.fs.add_file(root + "h1/a.jsonl", pair("/home/ann/app/", "1700000000", "1700000100000"), 5 * kSecond);
    // The search goes below the first folder level. The answer has no time, so the user's 1
    // January 2024, 1704067200, counts and puts this file first.
    tree.fs.add_file(root + "h1/deep/b.jsonl", pair("/home/ann/./app", R"("2024-01-01T00:00:00Z")", "null"), 6 * kSecond);
    // The opening record gives the session its name but makes no message. Both times are null, so
    // the file's modification time of 7 seconds stands in.
    tree.fs.add_file(root + "h1/c.jsonl", R"({"sessionId":"named"})" "\n" + pair("/home/ann/app", "null", "null"),
                     7 * kSecond);
    // Left out of both listings for lack of an assistant message, although its cwd matches.
    tree.fs.add_file(root + "h1/only-user.jsonl", R"({"cwd":"/home/ann/app","role":"user","content":"q"})");
    // Without a cwd it cannot be matched to a named project, but it does appear when all projects
    // are asked for.
    tree.fs.add_file(root + "h1/nocwd.jsonl", R"({"role":"user","content":"q"})" "\n" R"({"role":"ai","content":"a"})");
    tree.fs.add_file(root + "h2/other.jsonl", pair("/home/ann/other", "1", "2"));
    // The cwd matches, but the .json extension keeps this file out, even further down where its
    // path is given directly.
    tree.fs.add_file(root + "h1/notes.json", pair("/home/ann/app", "1", "2"));

    // The project fields are expected to be null even though the cwd was used to match the
    // project.
    const auto listing = ok_value(discover_codebuddy_sessions(tree.io(), "codebuddy", "/home/ann/app", std::nullopt, {}));
    EXPECT_EQ(test::listing_json(listing).dump(), R"([)"
              R"({"path":"/home/ann/.codebuddy/projects/h1/deep/b.jsonl","session_id":"b","project_name":null,)"
              R"("project_path":null,"updated_at":1704067200.0,"user_message_count":1,"assistant_message_count":1,)"
              R"("file_modified_at":6.0},)"
              R"({"path":"/home/ann/.codebuddy/projects/h1/a.jsonl","session_id":"a","project_name":null,)"
              R"("project_path":null,"updated_at":1700000100.0,"user_message_count":1,"assistant_message_count":1,)"
              R"("file_modified_at":5.0},)"
              R"({"path":"/home/ann/.codebuddy/projects/h1/c.jsonl","session_id":"named","project_name":null,)"
              R"("project_path":null,"updated_at":7.0,"user_message_count":1,"assistant_message_count":1,)"
              R"("file_modified_at":7.0}])");

    // The transcript of the other project is dated 2, the later of 1 and 2, and so falls behind
    // named at 7. nocwd has no time in its lines and comes last.
    EXPECT_EQ(session_ids(ok_value(discover_codebuddy_sessions(tree.io(), "codebuddy", "*", std::nullopt, {}))),
              (std::vector<std::string>{"b", "a", "named", "other", "nocwd"}));
    // The empty string asks for all projects too. The filter looks at the session id, here named,
    // and not at the file name c.
    EXPECT_EQ(session_ids(ok_value(discover_codebuddy_sessions(tree.io(), "codebuddy", "", std::string("named"), {}))),
              std::vector<std::string>{"named"});
    // Given folders keep transcripts without a working folder; a path met twice is listed once.
    EXPECT_EQ(session_ids(ok_value(discover_codebuddy_sessions(tree.io(), "codebuddy", "/home/ann/app", std::nullopt,
                                                               {"~/.codebuddy/projects/h1/nocwd.jsonl",
                                                                root + "h1", root + "h1/notes.json"}))),
              (std::vector<std::string>{"b", "a", "named", "nocwd"}));
}

TEST(CodeBuddyDiscovery, ConfigFolderAndNotFound) {
    CodebuddyTree tree;
    // Blanks are trimmed, ~ is expanded and projects is appended, which gives
    // /home/ann/wb/projects. The setting belongs to WorkBuddy alone: the codebuddy search below
    // does not see the transcript stored there.
    tree.env.set("WORKBUDDY_CONFIG_DIR", " ~/wb ");
    tree.fs.add_file("/home/ann/wb/projects/x/s.jsonl",
                     R"({"role":"user","content":"q"})" "\n" R"({"role":"assistant","content":"a"})");
    EXPECT_EQ(session_ids(ok_value(discover_codebuddy_sessions(tree.io(), "workbuddy", "__all__", std::nullopt, {}))),
              std::vector<std::string>{"s"});

    const auto none = error_value(discover_codebuddy_sessions(tree.io(), "codebuddy", "__all__", std::nullopt, {}));
    EXPECT_EQ(none.message, "No CodeBuddy sessions found for project: __all__");
    // The default root is shown with its ~, not as the expanded path, and the hint names the
    // variable of the source that was asked for.
    EXPECT_EQ(none.hint, "Make sure CodeBuddy has created transcripts under ~/.codebuddy/projects; set "
                         "CODEBUDDY_CONFIG_DIR if you use a custom config directory");
    EXPECT_TRUE(none.not_found);
    EXPECT_FALSE(none.skipped);
    // When folders are given, the hint repeats them as typed in place of the default root.
    const auto given = error_value(discover_codebuddy_sessions(tree.io(), "workbuddy", "/p", std::nullopt, {"~/empty"}));
    EXPECT_EQ(given.message, "No WorkBuddy sessions found for project: /p");
    EXPECT_EQ(given.hint, "Make sure WorkBuddy has created transcripts under ~/empty; set WORKBUDDY_CONFIG_DIR if you "
                          "use a custom config directory");
}

TEST(CodeBuddyDispatch, SaveAndListThroughTheTables) {
    const MapEnv env{{"HOME", "/nowhere"}};
    DiskFileSystem fs;
    const std::string path = codebuddy_fixture("codebuddy/as-small.jsonl");
    // The blanks around the source name must be trimmed before it is looked up.
    const auto session = ok_value(import_session_file({fs, env}, " codebuddy ", ParseRequest{path}, false));
    // The start and end times are added by the import step; the reader's own metadata in the first
    // test has neither. They span the first to the last message, 16:00:01 to 16:00:04, and carry a
    // Z that the message times lack.
    EXPECT_EQ(session.metadata.get()["source_started_at"], "2026-05-01T16:00:01Z");
    EXPECT_EQ(session.metadata.get()["source_ended_at"], "2026-05-01T16:00:04Z");
    // The probe writes into these two streams, so they have to exist before io and stay alive
    // while it runs.
    std::ostringstream out;
    std::ostringstream err;
    test::ProbeIo io{fs, env, out, err};
    // An exit code other than 0 prints the collected error text, which would otherwise be lost
    // with the stream.
    EXPECT_EQ(test::run_session_probe({"list", "workbuddy", "/tmp/as-buddy-fixture/project", "--session-dir",
                                       codebuddy_fixture("workbuddy")},
                                      io),
              0)
        << err.str();
    // The space after the colon matters: the search expects indented JSON, not the compact form.
    EXPECT_NE(out.str().find(R"("session_id": "workbuddy_stage0_small")"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace tolv::sessions
