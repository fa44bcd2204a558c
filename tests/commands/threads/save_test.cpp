// `threads save` in process against the fake server, over an in-memory home folder holding Claude
// Code transcripts: the first save creates the thread, a later one appends what is new, and every
// refusal prints its own text or JSON object.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "capture/capture_queue.h"
#include "core/hash/sha256.h"
#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"
#include "fake_server/temp_dir.h"
#include "sessions/codex/codex_test_support.h"
#include "sessions/session_test_support.h"
#include "support/memory_file_system.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::RunResult;

// Puts session transcripts into an in-memory file system, runs the save command and checks the
// report, the exit code and the requests sent. A save first looks its thread up with a GET; if
// none is found it posts a new thread, otherwise it merges the metadata and then appends the
// messages. Tests that script no reply for the lookup count on it finding nothing. Files, scripted
// replies and recorded requests last for a whole test, so a later run builds on the earlier ones.
// Job files alone are kept on the real disk, in a temporary folder.
const std::string kProjects = "/home/me/.claude/projects/-home-me-app/";

// Builds one transcript record, ending in a newline because the format holds one JSON object per
// line. The type doubles as the message role. Values are pasted in without escaping, so content
// must not contain quotes or backslashes.
std::string line(const char* type, const char* session, const char* time, const char* content) {
    return std::string(R"({"type":")") + type + R"(","sessionId":")" + session +
           R"(","cwd":"/home/me/app","timestamp":")" + time + R"(","message":{"role":")" + type +
           R"(","content":")" + content + "\"}}\n";
}

// Each turn adds a question and an answer, so two turns make four messages: question 0, answer 0,
// question 1, answer 1. A transcript with more turns begins with the whole of a shorter one, which
// lets a test show a session that has grown.
std::string transcript(const char* session, int turns) {
    std::string text;
    for (int i = 0; i < turns; ++i) {
        const std::string n = std::to_string(i);
        text += line("user", session, "2025-01-01T00:00:00Z", ("question " + n).c_str());
        text += line("assistant", session, "2025-01-01T00:00:01Z", ("answer " + n).c_str());
    }
    return text;
}

// The framework builds a new fixture for each test, so files, replies and requests never carry
// over from one test to the next.
struct SaveTest : ::testing::Test {
    SaveTest() {
        // This folder is the one kProjects stands for, with its slashes written as dashes, and it
        // is also the cwd in every record made by line().
        fs.add_dir("/home/me/app");
        // Runs without -p save the project of this folder, and a relative -p is resolved from it.
        fs.set_current_dir("/home/me/app");
    }
    RunResult run(std::vector<std::string> args) {
        test::LineOptions options;
        options.env["TOLV_API_URL"] = server.base_url();
        options.env["HOME"] = "/home/me";
        options.env["TOLV_AGENT_ID"] = "\x01unset";
        options.env["TOLV_HOST_AGENT_ID"] = "\x01unset";
        options.env["TOLV_IMPORT_ORIGIN"] = "\x01unset";
        options.transport = server.transport();
        options.fs = &fs;
        // Applied after the defaults above, so a test can replace one of them as well as add a
        // variable.
        for (const auto& [name, value] : more_env) {
            options.env[name] = value;
        }
        args.insert(args.begin(), {"threads", "save"});
        return test::run_line(args, options);
    }
    // Gives the method and target of every request in the order received. The target keeps its
    // query string, so a lookup with a Space differs from one without.
    std::vector<std::string> targets() const {
        std::vector<std::string> lines;
        for (const auto& request : server.requests()) {
            lines.push_back(request.method + " " + request.target);
        }
        return lines;
    }

    // Requests of all runs in a test pile up here, so an index counts from the first run and not
    // from the latest.
    FakeServer server;
    test::MemoryFileSystem fs;
    std::map<std::string, std::string> more_env;
};

TEST_F(SaveTest, FirstSaveCreatesTheThreadThenAppendsWhatIsNew) {
    fs.add_file(kProjects + "s1.jsonl", transcript("s1", 1), 5 * kSecond);
    // Only the create is scripted. The lookup before it finds no thread, and that is what sends
    // the save down this path.
    server.on("POST", "/threads", FakeReply::json(200, Json::object()));
    const RunResult first = run({"--from", "claude-code", "-s", "my notes"});
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.out, "Created: claude-code-s1 (2 messages)\n");
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(targets(), (std::vector<std::string>{"GET /threads/claude-code-s1", "POST /threads"}));
    Json body = server.requests().back().json();
    // The keys are gathered in the order the body holds them, so this checks the order as well as
    // the set. There is no space_id among them, because no Space was asked for.
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"thread_id", "title", "messages", "source", "project", "workspace",
                                              "metadata"}));
    EXPECT_EQ(body["thread_id"], "claude-code-s1");
    // The title is the first user message, and the project below is the last part of the workspace
    // path.
    EXPECT_EQ(body["title"], "question 0");
    EXPECT_EQ(body["source"], "claude-code");
    EXPECT_EQ(body["project"], "app");
    EXPECT_EQ(body["workspace"], "/home/me/app");
    ASSERT_EQ(body["messages"].size(), 2u);
    EXPECT_EQ(body["messages"][1]["content"], "answer 0");
    // The provenance, then the summary of the first session, come last.
    Json& metadata = body["metadata"];
    EXPECT_EQ(metadata["source_app"], "claude-code");
    EXPECT_EQ(metadata["import_origin"], "claude-code");
    EXPECT_EQ(metadata["user_summary"], "my notes");
    // The element before the end is the last key, which shows that the summary was added after the
    // provenance.
    EXPECT_EQ(std::prev(metadata.end()).key(), "user_summary");

    // The session grew by one turn; the thread now exists.
    fs.add_file(kProjects + "s1.jsonl", transcript("s1", 2), 6 * kSecond);
    // The thread already holds question 0, one of the four messages in the transcript.
    const Json lookup = Json::parse(R"({"thread":{"thread_id":"claude-code-s1","space_id":"default"},)"
                                    R"("messages":[{"role":"user","content":"question 0","id":"m1"}]})");
    server.on("GET", "/threads/claude-code-s1", FakeReply::json(200, lookup));
    server.on("POST", "/threads/claude-code-s1/metadata/merge", FakeReply::json(200, Json::object()));
    // The two counts in this reply are the ones the report prints as messages_added and
    // total_messages.
    server.on("POST", "/threads/claude-code-s1/append",
              FakeReply::json(200, {{"messages_added", 2}, {"total_messages", 4}}));
    const RunResult second = run({"--from", "claude-code", "--json"});
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(second.out, R"({
  "status": "success",
  "client": "claude-code",
  "project_path": "/home/me/app",
  "persist_mode": "current",
  "results": [
    {
      "action": "appended",
      "session_id": "s1",
      "thread_id": "claude-code-s1",
      "message_count": 4,
      "messages_added": 2,
      "total_messages": 4,
      "file": "s1.jsonl"
    }
  ]
}
)");
    const auto requests = server.requests();
    // The first run made two requests, so the second run's lookup, merge and append are at 2, 3
    // and 4.
    ASSERT_EQ(requests.size(), 5u);
    // The merge may only fill in keys the thread lacks, so it cannot overwrite metadata already
    // stored. This run had no -s, so no summary is sent.
    EXPECT_EQ(requests[3].body, R"({"metadata":{"source_app":"claude-code","import_origin":"claude-code"},)"
                                R"("only_missing":true})");
    Json append = requests[4].json();
    // The whole transcript goes out again, all four messages, and the server is asked to drop
    // those it already has.
    EXPECT_EQ(append["deduplicate"], true);
    EXPECT_EQ(append["messages"].size(), 4u);
    EXPECT_FALSE(append.contains("idempotency_key"));
    // The lookup reported the Space "default", but it is not copied into the append, since the
    // command line named none.
    EXPECT_FALSE(append.contains("space_id"));

    // Scripting the same route again replaces its reply. With 0 messages added the same command
    // reports the thread as unchanged.
    server.on("POST", "/threads/claude-code-s1/append",
              FakeReply::json(200, {{"messages_added", 0}, {"total_messages", 4}}));
    const RunResult third = run({"--from", "claude-code"});
    EXPECT_EQ(third.out, "Unchanged: claude-code-s1 (all 4 messages already synced)\n");
    EXPECT_EQ(third.code, 0);
}

TEST_F(SaveTest, EverySessionWithTheSummaryOnTheNewestOnly) {
    fs.add_file(kProjects + "old.jsonl", transcript("old", 1), 5 * kSecond);
    fs.add_file(kProjects + "new.jsonl", transcript("new", 2), 6 * kSecond);
    // The second write to the same path only replaces the first, so the project still has two
    // sessions, as the count in the report shows.
    fs.add_file(kProjects + "new.jsonl", transcript("new", 2), 6 * kSecond);
    server.on("GET", "/threads/claude-code-new",
              FakeReply::json(200, {{"thread", {{"space_id", "default"}}}, {"messages", Json::array()}}));
    server.on("POST", "/threads/claude-code-new/metadata/merge", FakeReply::json(200, Json::object()));
    // The reply has no total_messages, and the session still counts as updated.
    server.on("POST", "/threads/claude-code-new/append", FakeReply::json(200, {{"messages_added", 1}}));
    server.on("POST", "/threads", FakeReply::json(200, Json::object()));
    // With -m all, every session of the project is saved instead of the current one.
    const RunResult result = run({"--from", "claude-code", "-m", "all", "-s", "S", "--space-id", "default"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "ok Processed 2 sessions: 1 created, 1 updated, 0 unchanged, 0 skipped\n");
    // The newest session goes first. For the old one the lookup inside the given Space finds
    // nothing and is repeated without the Space before a new thread is created.
    EXPECT_EQ(targets(), (std::vector<std::string>{
                             "GET /threads/claude-code-new?space_id=default",
                             "POST /threads/claude-code-new/metadata/merge", "POST /threads/claude-code-new/append",
                             "GET /threads/claude-code-old?space_id=default", "GET /threads/claude-code-old",
                             "POST /threads"}));
    Json create = server.requests().back().json();
    // The last request creates the older session's thread, which must not receive the summary.
    EXPECT_FALSE(create["metadata"].contains("user_summary"));
    EXPECT_EQ(create["space_id"], "default");
    // Index 2 is the append for the newer session. The Space given on the command line goes into
    // appends as well as creates.
    EXPECT_EQ(server.requests().at(2).json()["space_id"], "default");
}

TEST_F(SaveTest, Refusals) {
    // A file rather than a folder: it exists, so it passes the path check and fails later, when
    // its session folder is looked for.
    fs.add_file("/home/me/notes.txt", "x");
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    // The text form puts this list after a sentence naming the bad value, while the JSON form uses
    // it alone as the message.
    const std::string list =
        "Must be one of: antigravity, claude-code, codebuddy, workbuddy, codex, cursor, ekko, grok, gemini-cli, "
        "kimi-code, kimi-work, zcode, mimo-code, omp, opencode, pi, craft-agent, proma, hermes, devin, paseo";
    // Names of applications are compared exactly, so "Codex" is refused. The checkpointed refusal
    // is the same plain line on stderr with or without --json. A path is made absolute before it
    // is reported: "missing" is taken from the current folder and "~/gone" from HOME.
    const Case cases[] = {
        {{"--from", "Codex"}, "", "Invalid Client: 'Codex' is not supported. " + list + "\n"},
        {{"--from", "Codex", "--json"}, "{\n  \"error\": \"invalid_client\",\n  \"message\": \"" + list + "\"\n}\n", ""},
        {{"--from", "claude-code", "--checkpointed"},
         "",
         "error: checkpointed automatic capture is not yet available for claude-code; use the normal save path\n"},
        {{"--from", "claude-code", "--checkpointed", "--json"},
         "",
         "error: checkpointed automatic capture is not yet available for claude-code; use the normal save path\n"},
        {{"--from", "cursor", "-p", "missing"}, "", "Path Not Found: /home/me/app/missing\n"},
        {{"--from", "cursor", "-p", "~/gone", "--json"},
         "{\n  \"error\": \"path_not_found\",\n  \"path\": \"/home/me/gone\"\n}\n",
         ""},
        {{"--from", "claude-code", "--session-file", "/home/me", "--session-id", "x"},
         "",
         "Save Failed: Session transcript is not a readable file: /home/me\n"},
        {{"--from", "claude-code", "-p", "/home/me/notes.txt", "--json"},
         R"x({
  "status": "error",
  "client": "claude-code",
  "project_path": "/home/me/notes.txt",
  "persist_mode": "current",
  "results": [],
  "error": "Claude Code session directory not found for project: /home/me/notes.txt",
  "hint": "Make sure Claude Code has created sessions for this project (expected under /home/me/.claude/projects)"
}
)x",
         ""},
        // The Space is resolved first.
        {{"--from", "Codex", "--space", "a", "--space-id", "b"},
         "",
         "error: --space and --space-id cannot be used together\n"},
    };
    for (const Case& c : cases) {
        const RunResult result = run(c.args);
        // The second argument, the value of --from, labels a failing case.
        EXPECT_EQ(result.out, c.out) << c.args[1];
        EXPECT_EQ(result.err, c.err) << c.args[1];
        EXPECT_EQ(result.code, 1) << c.args[1];
    }
    // All cases share one server, so this single check shows that none of them sent a request.
    EXPECT_TRUE(server.requests().empty());
}

// A save handed a job file, as a capture's job run is, removes it only where it lies in the capture
// queue of the session it saved: a job file of that name in another folder stays, and the run fails
// naming it once the session is saved.
TEST_F(SaveTest, AJobFileIsRemovedOnlyFromTheQueueOfTheSavedSession) {
    fs.add_file(kProjects + "s1.jsonl", transcript("s1", 1), 5 * kSecond);
    server.on("POST", "/threads", FakeReply::json(200, Json::object()));
    const test::TempDir temp;
    // Moves the root of the capture queues into the temporary folder, so the run looks for its
    // queue there.
    more_env["TOLV_SESSION_CAPTURE_QUEUE_DIR"] = temp.file("queues");
    // The queue's folder name is a key computed from the application, the session id and the
    // destination server. The test computes it with the same functions, so its path agrees with
    // the one the command works out.
    CaptureJob job;
    job.source_app = "claude-code";
    job.session_id = "s1";
    const std::string queue =
        temp.file("queues") + "/" + capture_queue_key(job, compute_destination_identity(server.base_url(), ""));
    // The file has the same name in both folders, so only the folder can decide whether it is
    // removed.
    const std::string name = "/pending-00000000000000000001-1.json";
    for (const std::string& dir : {queue, temp.file("elsewhere")}) {
        std::filesystem::create_directories(dir);
        test::write_file(dir + name, "{}");
    }
    const RunResult elsewhere =
        run({"--from", "claude-code", "--session-id", "s1", "--capture-job=" + temp.file("elsewhere") + name});
    EXPECT_EQ(elsewhere.code, 1);
    // The message gives both the refused file and the queue folder where it would have been
    // accepted.
    EXPECT_EQ(elsewhere.err,
              "error: " + temp.file("elsewhere") + name + " is not a capture queue item of " + queue + "\n");
    EXPECT_TRUE(std::filesystem::exists(temp.file("elsewhere") + name));
    // The failed run must not remove the file of the same name from the proper queue either.
    EXPECT_TRUE(std::filesystem::exists(queue + name));

    // The same session again, now with the file from its own queue: the run succeeds and that copy
    // alone disappears.
    const RunResult own = run({"--from", "claude-code", "--session-id", "s1", "--capture-job=" + queue + name});
    EXPECT_EQ(own.code, 0) << own.err;
    EXPECT_FALSE(std::filesystem::exists(queue + name));
    EXPECT_TRUE(std::filesystem::exists(temp.file("elsewhere") + name));
}

TEST_F(SaveTest, ImportAndPushFailures) {
    fs.add_file(kProjects + "s1.jsonl", transcript("s1", 1), 5 * kSecond);
    // A valid record that is neither a user nor an assistant message, so the file parses line by
    // line and still yields nothing to save.
    fs.add_file(kProjects + "empty.jsonl", R"({"type":"summary"})" "\n");
    const RunResult unreadable =
        run({"--from", "claude-code", "--session-file", kProjects + "empty.jsonl", "--session-id", "e"});
    EXPECT_EQ(unreadable.err,
              "Save Failed: Failed to parse session file empty.jsonl: No valid user/assistant messages found in JSONL "
              "file\n");
    EXPECT_EQ(unreadable.code, 1);

    // The detail text of the error body is taken into the message, after the path and the status
    // code.
    server.on("POST", "/threads", FakeReply::json(500, {{"detail", "boom"}}));
    const RunResult text = run({"--from", "claude-code"});
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "Save Failed: /threads returned 500: boom\n");
    EXPECT_EQ(text.code, 1);
    const RunResult json = run({"--from", "claude-code", "--json"});
    // A failed push prints only the status and the error on stdout, without the client, project
    // and results fields of a normal report.
    EXPECT_EQ(json.out, "{\n  \"status\": \"error\",\n  \"error\": \"/threads returned 500: boom\"\n}\n");
    EXPECT_EQ(json.code, 1);
}

TEST_F(SaveTest, AntigravityTranscriptUnderItsAlias) {
    const std::string dir = "/home/me/ag/brain/conv-1/.system_generated/logs/";
    // The request is wrapped in a tag, which must not show in the title: the thread is called just
    // "Go".
    fs.add_file(dir + "transcript.jsonl",
                R"({"source":"USER_EXPLICIT","type":"USER_INPUT","content":"<USER_REQUEST>Go</USER_REQUEST>"})" "\n"
                R"({"source":"MODEL","type":"PLANNER_RESPONSE","content":"Done."})" "\n");
    // The transcript records name no folder; this history record ties the conversation to its
    // workspace.
    fs.add_file("/home/me/ag/history.jsonl", R"({"conversationId":"conv-1","workspace":"/home/me/app"})" "\n");
    server.on("POST", "/threads", FakeReply::json(200, Json::object()));
    // The client is given by its alias, while the report and the metadata must carry the main
    // name.
    const RunResult result = run({"--from", "google-antigravity", "--session-file", dir + "transcript.jsonl",
                                  "--session-id", "conv-1", "--json"});
    ASSERT_EQ(result.code, 0) << result.err;
    Json report = Json::parse(result.out);
    EXPECT_EQ(report["client"], "antigravity");
    EXPECT_EQ(report["results"][0]["file"], "transcript.jsonl");
    Json body = server.requests().back().json();
    // The conversation id is used as it is, without the application prefix that other threads here
    // have, such as claude-code-s1.
    EXPECT_EQ(body["thread_id"], "conv-1");
    EXPECT_EQ(body["title"], "Go");
    EXPECT_EQ(body["project"], "app");
    EXPECT_EQ(body["workspace"], "/home/me/app");
    EXPECT_EQ(body["metadata"]["source_app"], "antigravity");
}

// Another application's reader behind the same command: the real CodeBuddy sample, named by its file.
TEST_F(SaveTest, CodeBuddySessionFromItsFile) {
    // Opened in binary mode so that the bytes reach the in-memory copy unchanged.
    std::ifstream in(std::string(TOLV_FIXTURES) + "/sessions/codebuddy/as-small.jsonl", std::ios::binary);
    std::ostringstream sample;
    sample << in.rdbuf();
    // The copy is named after the session id passed below and not after the fixture file.
    fs.add_file("/home/me/.codebuddy/projects/app/codebuddy_stage0_small.jsonl", sample.str());
    server.on("POST", "/threads", FakeReply::json(200, Json::object()));
    const RunResult result = run({"--from", "codebuddy", "--session-file",
                                  "/home/me/.codebuddy/projects/app/codebuddy_stage0_small.jsonl", "--session-id",
                                  "codebuddy_stage0_small", "--json"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(Json::parse(result.out)["client"], "codebuddy");
    Json body = server.requests().back().json();
    EXPECT_EQ(server.requests().back().target, "/threads");
    EXPECT_EQ(body["metadata"]["source_app"], "codebuddy");
    // The thread id is the application name, a dash and the session id; that the id begins with
    // the same word does not shorten it.
    EXPECT_EQ(body["thread_id"], "codebuddy-codebuddy_stage0_small");
    EXPECT_EQ(body["title"], "Read hello.py and summarize this tiny project.");
    // The sample mixes second and millisecond epoch times; tool records make no message.
    EXPECT_EQ(body["messages"], Json::parse(R"([
        {"role": "user", "content": "Read hello.py and summarize this tiny project.", "timestamp": "2026-05-01T16:00:01",
         "metadata": {"external_id": "codebuddy-codebuddy_stage0_small-message-1"}},
        {"role": "assistant", "content": "I will read the file.", "timestamp": "2026-05-01T16:00:02",
         "metadata": {"external_id": "codebuddy-codebuddy_stage0_small-message-2"}},
        {"role": "assistant", "content": "The project contains a single Python file that prints a fixture greeting.",
         "timestamp": "2026-05-01T16:00:04", "metadata": {"external_id": "codebuddy-codebuddy_stage0_small-message-5"}}
    ])"));
}

// The project typed through ".." or with slashes to spare is the folder a Codex session recorded:
// the save finds it and sends what the plain spelling sends.
TEST_F(SaveTest, EverySpellingOfTheProjectSavesItsCodexSession) {
    using namespace sessions::codex_test;
    // The cwd recorded inside the session is what the project path is compared with, as the
    // folders above the file hold only a date.
    fs.add_file("/home/me/.codex/sessions/2025/01/01/rollout-2025-01-01T10-00-00-x1.jsonl",
                rollout({meta(Json{{"id", "x1"}, {"cwd", "/home/me/app"}}), user_event("fix it"), agent_event("done")}));
    std::vector<std::string> bodies;
    // All four lead to /home/me/app: "." and "./" are the current folder, "../app/" goes up one
    // level and back, and the last form left has a doubled slash and a trailing one.
    for (const char* project : {".", "../app/", "/home/me//app/", "./"}) {
        server.on("POST", "/threads", FakeReply::json(200, Json::object()));
        const RunResult saved = run({"--from", "codex", "-p", project});
        EXPECT_EQ(saved.code, 0) << project << "\n" << saved.err;
        EXPECT_EQ(saved.out, "Created: codex-x1 (2 messages)\n") << project;
        bodies.push_back(server.requests().back().body);
    }
    // Checks the first body on its own, so the comparison below cannot pass on four bodies that
    // are alike but wrong.
    EXPECT_EQ(Json::parse(bodies[0])["project"], "app");
    for (const std::string& body : bodies) {
        EXPECT_EQ(body, bodies[0]);
    }
}

// The newest Codex's ordinary session, named by its file, is saved; the sub-agent it spawned is skipped.
TEST_F(SaveTest, Codex146SessionIsSavedAndItsSubAgentRefused) {
    using namespace sessions::codex_test;
    const std::string sample = sessions::read_session_fixture(std::string(kCodex146Sample));
    const std::string day = "/home/me/.codex/sessions/2026/08/03/";
    const std::string main_file = day + "rollout-" + std::string(kCodex146SessionId) + ".jsonl";
    // The project folder has to exist, because a -p path that is absent is refused before any
    // session is read.
    fs.add_dir(std::string(kCodex146Project));
    fs.add_file(main_file, sample);
    // The sub-agent's session is made from the same sample, and lies in the same folder as its
    // parent.
    fs.add_file(day + "rollout-sub-1.jsonl", codex146_subagent_rollout(sample));
    server.on("POST", "/threads", FakeReply::json(200, Json::object()));
    const RunResult saved = run({"--from", "codex", "--session-file", main_file, "--session-id",
                                 std::string(kCodex146SessionId), "-p", std::string(kCodex146Project)});
    ASSERT_EQ(saved.code, 0) << saved.err;
    const std::string thread = "codex-" + std::string(kCodex146SessionId);
    EXPECT_EQ(saved.out, "Created: " + thread + " (3 messages)\n");
    Json body = server.requests().back().json();
    EXPECT_EQ(body["thread_id"], thread);
    EXPECT_EQ(body["title"], "List the files");
    EXPECT_EQ(body["workspace"], kCodex146Project);
    EXPECT_EQ(body["messages"][0]["content"], "List the files");

    // Counted before the second run, so an unchanged number shows that a skipped session causes no
    // request, not even a lookup.
    const std::size_t sent = server.requests().size();
    const RunResult skipped = run({"--from", "codex", "--session-file", day + "rollout-sub-1.jsonl", "--session-id",
                                   "sub-1", "-p", std::string(kCodex146Project)});
    // Skipping is not a failure: the exit code is 0 and the explanation goes to stdout.
    EXPECT_EQ(skipped.code, 0);
    EXPECT_EQ(skipped.out, "Save Skipped: Skipped Codex sub-agent rollout (subagent)\n"
                           "  Codex writes its own review, guardian and compaction agents as rollouts beside your "
                           "conversations. Import the parent conversation instead.\n");
    EXPECT_EQ(server.requests().size(), sent);
}

}  // namespace
}  // namespace tolv
