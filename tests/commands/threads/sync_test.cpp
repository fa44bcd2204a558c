// `threads sync` in process against the fake server, over an in-memory home folder of Claude Code
// transcripts: the preview sends nothing, --apply pushes each session and reports the finished sync,
// one failing session is a result while the others still run, a session growing between syncs
// reaches a server that replays answers by idempotency key, every spelling of a project folder
// finding its sessions in each application, and the refusals.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/http/curl_transport.h"
#include "fake_server/fake_server.h"
#include "fake_server/temp_dir.h"
#include "fake_server/run_against.h"
#include "sessions/codex/codex_test_support.h"
#include "sessions/session_test_support.h"
#include "sessions/sqlite_fixture.h"
#include "support/memory_file_system.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::RunResult;

// Claude Code names a project's folder after its path with the slashes turned into dashes, here
// /home/me/app. The trailing slash lets file names be appended directly.
const std::string kSyncProjects = "/home/me/.claude/projects/-home-me-app/";

// One prompt and one answer, so a session made from it counts two messages. The prompt goes into
// the JSON unescaped and must not hold quotes, backslashes or line breaks. The timestamps are
// fixed, which makes sessions tie on their own times and leaves the order to the file times given
// to add_file.
std::string transcript(const std::string& session, const std::string& prompt) {
    return R"({"type":"user","sessionId":")" + session +
           R"(","cwd":"/home/me/app","timestamp":"2025-01-01T00:00:00Z","message":{"role":"user","content":")" +
           prompt + "\"}}\n" + R"({"type":"assistant","sessionId":")" + session +
           R"(","timestamp":"2025-01-01T00:00:01Z","message":{"role":"assistant","content":"ok"}})" "\n";
}

// The current directory is the project folder, so a run without -p syncs that folder. Session b
// has the later file time (6 s against 5 s) and therefore comes before a in listings, results and
// pushes; many expectations below rely on this order.
struct SyncTest : ::testing::Test {
    SyncTest() {
        fs.add_dir("/home/me/app");
        fs.set_current_dir("/home/me/app");
        fs.add_file(kSyncProjects + "a.jsonl", transcript("a", "first prompt"), 5 * kSecond);
        fs.add_file(kSyncProjects + "b.jsonl", transcript("b", "second prompt"), 6 * kSecond);
    }
    // Over the fake server's own transport unless `transport` is given.
    RunResult run(std::vector<std::string> args, std::string stdin_text = "",
                  std::shared_ptr<http::HttpTransport> transport = nullptr) {
        test::LineOptions options;
        options.env["TOLV_API_URL"] = server.base_url();
        options.env["HOME"] = "/home/me";
        // These variables may be set in the shell that runs the tests and could change what is
        // sent, so each is given the marker for unset instead of being inherited.
        for (const char* name : {"TOLV_AGENT_ID", "TOLV_HOST_AGENT_ID", "TOLV_IMPORT_ORIGIN", "DEVIN_API_KEY",
                                 "DEVIN_ORG_ID"}) {
            options.env[name] = "\x01unset";
        }
        // Tests that need real connection behaviour, such as idle or refused connections, pass a
        // CurlTransport; the others leave it null and go through the server object.
        options.transport = transport ? std::move(transport) : server.transport();
        options.fs = &fs;
        options.stdin_text = std::move(stdin_text);
        args.insert(args.begin(), {"threads", "sync"});
        return test::run_line(args, options);
    }

    // Both members live for one test, not for one run: requests recorded and files added by an
    // earlier run() are still there for the next one in the same test, and counts of requests add
    // up over them.
    FakeServer server;
    test::MemoryFileSystem fs;
};

TEST_F(SyncTest, PreviewListsEachSessionAndSendsNothing) {
    const RunResult text = run({"--from", "claude-code"});
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(text.out, "Preview \u2014 2 claude-code session(s). No changes made; re-run with --apply to import.\n"
                        "  claude-code-b (2 messages) second prompt\n"
                        "  claude-code-a (2 messages) first prompt\n");
    // The limit is applied after sorting, so --limit 1 keeps b, the newer of the two. The counters
    // for created, appended and the rest are present and zero in a preview, and project_path is
    // taken from the current directory since no -p was given.
    const RunResult json = run({"--from", "claude-code", "--json", "--limit", "1"});
    ASSERT_EQ(json.code, 0) << json.err;
    EXPECT_EQ(json.out, R"({
  "status": "success",
  "client": "claude-code",
  "apply": false,
  "distill": false,
  "analysis_requested": false,
  "project_path": "/home/me/app",
  "count": 1,
  "created": 0,
  "appended": 0,
  "reconciled": 0,
  "failed": 0,
  "skipped": 0,
  "unchanged": 0,
  "results": [
    {
      "action": "ready",
      "session_id": "b",
      "thread_id": "claude-code-b",
      "title": "second prompt",
      "source": "claude-code",
      "message_count": 2,
      "file": "/home/me/.claude/projects/-home-me-app/b.jsonl",
      "workspace": "/home/me/app"
    }
  ]
}
)");
    // A limit of zero is a valid request for nothing: the heading is printed with a count of 0,
    // not the error for a project without sessions.
    const RunResult none = run({"--from", "claude-code", "--limit", "0"});
    EXPECT_EQ(none.out, "Preview \u2014 0 claude-code session(s). No changes made; re-run with --apply to import.\n");
    EXPECT_TRUE(server.requests().empty());
}

// Past twenty sessions the text preview shows the first twenty and how many more; a refused session
// among them is told on stderr, one past them only in the count.
TEST_F(SyncTest, ALongPreviewShowsItsFirstTwenty) {
    // The line is of type "user" but its message has the role "assistant", so the session is
    // listed and then refused for having no user message.
    const std::string swapped = R"({"type":"user","sessionId":"swap","cwd":"/home/me/app",)"
                                R"("timestamp":"2025-01-01T00:00:01Z","message":)"
                                R"({"role":"assistant","content":"not a user"}})" "\n";
    // The files s0 to s19 get the times 100 s down to 81 s, all newer than a (5 s) and b (6 s)
    // from the fixture. With the two refused files below that makes 24 sessions.
    for (int i = 0; i < 20; ++i) {
        fs.add_file(kSyncProjects + "s" + std::to_string(i) + ".jsonl", transcript("s" + std::to_string(i), "p"),
                    (100 - i) * kSecond);
    }
    // At 95.5 s this file falls between s4 (96 s) and s5 (95 s), which is position 5 of the
    // listing. The other one, at 1 s, sorts after everything else and so lies beyond the twenty
    // shown.
    fs.add_file(kSyncProjects + "early.jsonl", swapped, 95 * kSecond + kSecond / 2);
    fs.add_file(kSyncProjects + "late.jsonl", swapped, 1 * kSecond);
    std::string expected =
        "Preview \u2014 24 claude-code session(s). No changes made; re-run with --apply to import.\n";
    // Here i is the position in the listing, not the number in the name. Position 5 belongs to the
    // refused session and prints no line on stdout, so from 6 on the names lag by one and position
    // 19 shows s18. What remains is s19, b, a and the late file: the 4 more.
    for (int i = 0; i < 20; ++i) {
        // The transcripts' own times tie, so the files' times order them.
        if (i != 5) {
            expected += "  claude-code-s" + std::to_string(i < 5 ? i : i - 1) + " (2 messages) p\n";
        }
    }
    expected += "  ... 4 more; use --json for full output\n";
    const RunResult text = run({"--from", "claude-code"});
    EXPECT_EQ(text.code, 0);
    EXPECT_EQ(text.out, expected);
    EXPECT_EQ(text.err, "  ! " + kSyncProjects + "early.jsonl: claude-code transcript has no user messages yet\n");
    // JSON is not shortened: all 24 results are in it, and both refused sessions count as failed,
    // including the one the text preview did not name.
    const Json report = Json::parse(run({"--from", "claude-code", "--json"}).out);
    EXPECT_EQ(report["count"], 24);
    EXPECT_EQ(report["failed"], 2);
    EXPECT_EQ(report["results"].size(), 24u);
}

TEST_F(SyncTest, ApplyPushesEachSessionAndReportsTheSync) {
    // Replies for one route are handed out in the order they were registered. The first create,
    // for b, gets the 500 and the second, for a, the 200, which shows that a failed push does not
    // stop the sessions after it.
    server.on("POST", "/threads", FakeReply::json(500, {{"detail", "boom"}}));
    server.on("POST", "/threads", FakeReply::json(200, Json::object()));
    server.on("POST", "/threads/history-sync/completed", FakeReply::json(200, {{"event", "e1"}}));
    const RunResult result = run({"--from", "claude-code", "--apply", "--json", "--space-id", "S"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "error: thread sync incomplete: 1 session(s) failed\n");
    // The report is complete JSON on stdout even though the run fails; the error line goes to
    // stderr alone, so a script can parse the output whatever the exit code is.
    Json report = Json::parse(result.out);
    EXPECT_EQ(report["status"], "partial_failure");
    // A failed result keeps the title, source and workspace from the preview and adds the error,
    // while a created one is reduced to its ids, message count and file.
    EXPECT_EQ(report["results"][0].dump(),
              R"({"action":"failed","session_id":"b","thread_id":"claude-code-b","title":"second prompt",)"
              R"("source":"claude-code","message_count":2,"file":"/home/me/.claude/projects/-home-me-app/b.jsonl",)"
              R"("workspace":"/home/me/app","error":"/threads returned 500: boom"})");
    EXPECT_EQ(report["results"][1].dump(),
              R"({"action":"created","session_id":"a","thread_id":"claude-code-a","message_count":2,)"
              R"("file":"/home/me/.claude/projects/-home-me-app/a.jsonl"})");
    EXPECT_EQ(report["timeline_event"].dump(), R"({"event":"e1"})");
    const auto creates = server.requests_to("POST", "/threads");
    ASSERT_EQ(creates.size(), 2u);
    // The second create is the one for a, since b was pushed first.
    Json body = creates[1].json();
    EXPECT_FALSE(body.contains("project"));
    EXPECT_EQ(body["workspace"], "/home/me/app");
    EXPECT_EQ(body["space_id"], "S");
    EXPECT_EQ(body["metadata"]["sync_reason"], Json::parse(R"("history_sync")")) << body["metadata"].dump();
    // The expected id has 28 characters and the substring takes up to 30, so a longer id would
    // fail the comparison. The final 1 is the position of the message counted from zero, here the
    // assistant's answer.
    EXPECT_EQ(body["messages"][1]["metadata"]["external_id"].get<std::string>().substr(0, 30),
              "idem:claude-code:history:a:1");
    const auto completed = server.requests_to("POST", "/threads/history-sync/completed");
    ASSERT_EQ(completed.size(), 1u);
    // The counts cover what reached the server: one session with its two messages. The failed
    // session appears in failed_count and adds nothing to the imported numbers.
    EXPECT_EQ(completed[0].body, R"({"client":"claude-code","imported_count":1,"imported_message_count":2,)"
                                 R"("created_count":1,"updated_count":0,"failed_count":1,"space_id":"S"})");
}

// A server that closes connections idle for 300 ms, whose close may cross a request on its way, and a
// sync that takes longer than that to read each next session: no push goes out on a connection left
// idle past the transport's bound (150 ms here), so none is lost.
TEST_F(SyncTest, SessionsReadSlowlyReachAServerThatClosesIdleConnections) {
    using std::chrono::milliseconds;
    // A third session, newer than the others, gives the order c, b, a and with it two pauses
    // between pushes instead of one.
    fs.add_file(kSyncProjects + "c.jsonl", transcript("c", "third prompt"), 7 * kSecond);
    server.close_idle_after(milliseconds(300));
    server.on("POST", "/threads", FakeReply::json(200, Json::object()).kept_alive());
    server.on("POST", "/threads/history-sync/completed", FakeReply::json(200, {{"event", "e1"}}).kept_alive());
    // The pause starts once the server has recorded a request, so listing the sessions stays quick
    // and the delay falls between pushes. At 400 ms it is longer than both the server's 300 ms and
    // the transport's 150 ms, so the connection used before is past its bound when the next push
    // is due.
    fs.before_open([this](const std::string& path) {
        if (path.ends_with(".jsonl") && !server.requests().empty()) {
            std::this_thread::sleep_for(milliseconds(400));
        }
    });
    const RunResult result =
        run({"--from", "claude-code", "--apply", "--json", "--space-id", "S"}, "",
            std::make_shared<http::CurlTransport>(http::ProxySettings{}, http::kMaxReplyBodyBytes, milliseconds(150)));
    ASSERT_EQ(result.code, 0) << result.err;
    const Json report = Json::parse(result.out);
    EXPECT_EQ(report["created"], 3);
    EXPECT_EQ(report["failed"], 0);
    // The insert reports false for a thread id already present, so this loop fails if a session
    // was pushed twice, and the comparison after it fails if one is missing.
    std::set<std::string> pushed;
    for (const auto& create : server.requests_to("POST", "/threads")) {
        EXPECT_TRUE(pushed.insert(create.json()["thread_id"].get<std::string>()).second);
    }
    EXPECT_EQ(pushed, (std::set<std::string>{"claude-code-a", "claude-code-b", "claude-code-c"}));
}

// With the server down, each session's error keeps its cause, in the text lines and in --json, as the
// error that ends a command does.
TEST_F(SyncTest, ASessionsErrorKeepsItsCause) {
    // The server stays up as an object but takes no connections, so the runs below need a real
    // transport to meet the refusal.
    server.refuse_new_connections();
    const auto transport = std::make_shared<http::CurlTransport>(http::ProxySettings{});
    const std::string files = "/home/me/.claude/projects/-home-me-app/";
    const RunResult text = run({"--from", "claude-code", "--apply"}, "", transport);
    EXPECT_EQ(text.code, 1);
    EXPECT_EQ(text.out, "");
    // The wording of a refused connection comes from the transport, so the text is matched as a
    // pattern whose variable part the server supplies. The path in it is the thread's own,
    // /threads/claude-code-b, and not /threads as for a failed create: the push already fails at
    // its first request, which asks for the thread itself.
    EXPECT_TRUE(std::regex_match(
        text.err, std::regex("Sync Finished With Errors: 2 session\\(s\\) failed\n"
                             "  ! " + files + "b\\.jsonl: " + server.refused_request_pattern("/threads/claude-code-b") +
                             "\n"
                             "  ! " + files + "a\\.jsonl: " + server.refused_request_pattern("/threads/claude-code-a") +
                             "\n"
                             "  Re-run with --json for complete per-session diagnostics\\.\n"
                             "error: thread sync incomplete: 2 session\\(s\\) failed\n")))
        << text.err;

    const RunResult json = run({"--from", "claude-code", "--apply", "--json"}, "", transport);
    EXPECT_EQ(json.code, 1);
    EXPECT_EQ(json.err, "error: thread sync incomplete: 2 session(s) failed\n");
    const Json report = Json::parse(json.out);
    ASSERT_EQ(report["results"].size(), 2u) << json.out;
    // The expected pattern is built from each result's own thread_id, so an error reported under
    // the wrong session would not match.
    for (const Json& result : report["results"]) {
        const std::string thread = "/threads/" + result["thread_id"].get<std::string>();
        EXPECT_EQ(result["action"], "failed") << result.dump();
        EXPECT_TRUE(std::regex_match(result["error"].get<std::string>(),
                                     std::regex(server.refused_request_pattern(thread))))
            << result.dump();
    }
}

TEST_F(SyncTest, AppliedTextAndASwallowedCompletionFailure) {
    server.on("POST", "/threads", FakeReply::json(200, Json::object()));
    // The completion report is sent after the sessions have been stored. Its failure therefore
    // changes neither the exit code nor stderr, and the run still prints its normal summary.
    server.on("POST", "/threads/history-sync/completed", FakeReply::json(503, {{"detail", "down"}}));
    const RunResult result = run({"--from", "claude-code", "--apply"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "Synced: 2 created, 0 updated, 0 unchanged\n"
              "Historical sync makes conversations searchable without spending model usage on automatic Memory "
              "extraction.\n"
              "  Re-run with --apply --distill to review only new messages, or run 'tolv t distill <thread-id>'.\n");

    // This reply is queued behind the 200 that served the first run, and it answers both creates
    // of the second one. The same two sessions are pushed as new again because this server keeps
    // no threads between runs.
    server.on("POST", "/threads", FakeReply::json(500, {{"detail", "boom"}}));
    const RunResult failed = run({"--from", "claude-code", "--apply"});
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.out, "");
    // Once a session fails, the text report moves to stderr as a whole and stdout stays empty. The
    // lines follow the push order, b before a, and each names the file so that the user can find
    // the session.
    EXPECT_EQ(failed.err, "Sync Finished With Errors: 2 session(s) failed\n"
                          "  ! /home/me/.claude/projects/-home-me-app/b.jsonl: /threads returned 500: boom\n"
                          "  ! /home/me/.claude/projects/-home-me-app/a.jsonl: /threads returned 500: boom\n"
                          "  Re-run with --json for complete per-session diagnostics.\n"
                          "error: thread sync incomplete: 2 session(s) failed\n");
    // No thread was created or updated: nothing to report.
    EXPECT_EQ(server.requests_to("POST", "/threads/history-sync/completed").size(), 1u);
}

// A server that honours idempotency keys: an append whose (thread, key) it has answered before gets
// that answer again and changes nothing; any other append takes the messages whose external ids it
// does not hold yet.
class ReplayingThreads {
public:
    // The handlers keep a pointer to this object, so it must outlive every run made against the
    // server. Threads must be named in advance because each id gets routes of its own.
    void serve(FakeServer& server, const std::vector<std::string>& thread_ids) {
        // A create replaces the messages of the thread but leaves its stored answers alone. It is
        // also what brings a thread into being: until then its GET answers 404, which is how the
        // client learns that it has to create one.
        server.on_each("POST", "/threads", [this](const test::RecordedRequest& request) {
            const Json body = request.json();
            m_threads[body.at("thread_id").get<std::string>()].messages = body.at("messages").get<std::vector<Json>>();
            return FakeReply::json(200, Json::object());
        });
        for (const std::string& id : thread_ids) {
            // The id is captured by value: the loop variable is gone by the time a request comes
            // in.
            server.on_each("GET", "/threads/" + id, [this, id](const test::RecordedRequest&) {
                const auto found = m_threads.find(id);
                if (found == m_threads.end()) {
                    return FakeReply::json(404, {{"detail", "Thread not found"}});
                }
                return FakeReply::json(200, {{"thread", {{"thread_id", id}, {"space_id", "personal"}}},
                                             {"messages", found->second.messages}});
            });
            server.on_each("POST", "/threads/" + id + "/metadata/merge",
                           [](const test::RecordedRequest&) { return FakeReply::json(200, Json::object()); });
            server.on_each("POST", "/threads/" + id + "/append", [this, id](const test::RecordedRequest& request) {
                // An append to a thread that was never created throws from at(), so a client that
                // skips the create is not quietly served.
                return FakeReply::json(200, append(m_threads.at(id), request.json()));
            });
        }
    }
    // The external ids the thread holds, in order.
    std::vector<std::string> held_ids(const std::string& thread_id) const {
        std::vector<std::string> ids;
        for (const Json& message : m_threads.at(thread_id).messages) {
            ids.push_back(message.at("metadata").at("external_id"));
        }
        return ids;
    }

private:
    // The messages are in the order of their arrival, which held_ids() exposes, and the answers
    // are kept by idempotency key. Keeping them inside the thread makes a key count for that
    // thread alone.
    struct Thread {
        std::vector<Json> messages;
        std::map<std::string, Json> answers;
    };

    static Json append(Thread& thread, const Json& body) {
        const std::string key = body.value("idempotency_key", "");
        // The key is looked up before the messages are read. A client that reused a key for a
        // longer body would get the old answer back and its new messages would be lost, which is
        // the failure this class makes visible. An empty or absent key is never replayed.
        if (const auto answered = thread.answers.find(key); !key.empty() && answered != thread.answers.end()) {
            return answered->second;
        }
        std::set<std::string> held;
        for (const Json& message : thread.messages) {
            held.insert(message.at("metadata").at("external_id").get<std::string>());
        }
        int added = 0;
        for (const Json& message : body.at("messages")) {
            // The insert both tests and records the id, so a message repeated within one body is
            // added once as well. For a body of four messages of which two are held, the answer is
            // messages_added 2 and total_messages 4.
            if (held.insert(message.at("metadata").at("external_id").get<std::string>()).second) {
                thread.messages.push_back(message);
                ++added;
            }
        }
        Json answer = {{"messages_added", added}, {"total_messages", thread.messages.size()}};
        if (!key.empty()) {
            // The answer is stored even when nothing was added, so sending an unchanged body again
            // yields the same zero count.
            thread.answers[key] = answer;
        }
        return answer;
    }

    std::map<std::string, Thread> m_threads;
};

// A session that grows between syncs gets all of its messages to a server that replays answers by
// key: each grown body carries a key of its own, while a body sent again unchanged carries the same.
TEST_F(SyncTest, AGrowingSessionReachesAServerThatReplaysByKey) {
    ReplayingThreads threads;
    threads.serve(server, {"claude-code-a", "claude-code-b"});
    server.on("POST", "/threads/history-sync/completed", FakeReply::json(200, {{"event", "e1"}}));
    // Checks the first line of the output, its line break included; the advice printed below the
    // summary is left out of the comparison.
    const auto sync = [&](const std::string& expected) {
        const RunResult result = run({"--from", "claude-code", "--apply"});
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1), expected);
    };
    sync("Synced: 2 created, 0 updated, 0 unchanged\n");
    std::string grown = transcript("a", "first prompt");
    // Each round appends two lines to the transcript and writes the whole file again, so session a
    // goes from 2 messages to 4 and then to 6. Session b stays as it is and has to be reported as
    // unchanged both times.
    for (const char* prompt : {"second prompt", "third prompt"}) {
        grown += transcript("a", prompt);
        fs.add_file(kSyncProjects + "a.jsonl", grown, 7 * kSecond);
        sync("Synced: 0 created, 1 updated, 1 unchanged\n");
    }

    // Ids 0 to 5, each once and in order: a lost append would leave a gap at the end, and a
    // message sent under a new id would show up as an extra entry.
    std::vector<std::string> expected;
    for (int index = 0; index < 6; ++index) {
        expected.push_back("idem:claude-code:history:a:" + std::to_string(index));
    }
    EXPECT_EQ(threads.held_ids("claude-code-a"), expected);
    // The first sync created the thread, so only the two later ones append. The key carries the
    // number of messages, 4 and then 6, followed by a further part; because the count alone
    // already differs, the server cannot take the second body for the first.
    const auto grew = server.requests_to("POST", "/threads/claude-code-a/append");
    ASSERT_EQ(grew.size(), 2u);
    const std::string four = grew[0].json().at("idempotency_key");
    const std::string six = grew[1].json().at("idempotency_key");
    EXPECT_TRUE(four.starts_with("claude-code:history:a:4:")) << four;
    EXPECT_TRUE(six.starts_with("claude-code:history:a:6:")) << six;
    // b did not change: its body went twice, under one key.
    const auto same = server.requests_to("POST", "/threads/claude-code-b/append");
    ASSERT_EQ(same.size(), 2u);
    // Comparing the whole bodies covers the key too. The server answers the second one from its
    // store with zero messages added, which the client reports as unchanged.
    EXPECT_EQ(same[0].body, same[1].body);
    EXPECT_TRUE(same[0].json().at("idempotency_key").get<std::string>().starts_with("claude-code:history:b:2:"));
    EXPECT_EQ(threads.held_ids("claude-code-b").size(), 2u);
}

TEST_F(SyncTest, Refusals) {
    struct Case {
        std::vector<std::string> args;
        std::string stdin_text;
        std::string out;
        std::string err;
    };
    // In text mode a refusal goes to stderr, while with --json the scope, client and
    // missing-session errors are an object on stdout and stderr stays empty. The first case shows
    // that an empty --project still counts as given and conflicts with --all-projects. A
    // session_id made of blanks is treated as missing.
    const Case cases[] = {
        {{"--from", "claude-code", "--all-projects", "--project", ""},
         "",
         "",
         "Conflicting Scope: Use either --project or --all-projects, not both.\n"},
        {{"--from", "claude-code", "--all-projects", "-p", ".", "--json"},
         "",
         "{\n  \"status\": \"error\",\n  \"error\": \"conflicting_scope\",\n  \"message\": \"Use either --project or "
         "--all-projects, not both.\"\n}\n",
         ""},
        {{"--from", "nope", "--json"},
         "",
         "{\n  \"status\": \"error\",\n  \"error\": \"invalid_client\",\n  \"message\": \"Must be one of: "
         "antigravity, claude-code, codebuddy, workbuddy, codex, cursor, ekko, grok, gemini-cli, kimi-code, "
         "kimi-work, zcode, mimo-code, omp, opencode, pi, craft-agent, proma, hermes, devin, paseo\"\n}\n",
         ""},
        {{"--from", "claude-code", "-p", "./missing"}, "", "", "Path Not Found: /home/me/app/missing\n"},
        {{"--from", "claude-code", "--checkpointed", "--apply"},
         "",
         "",
         "error: checkpointed automatic capture is not yet available for claude-code; use the normal sync path\n"},
        {{"--from", "devin", "--hook-stdin"}, "{", "", ""},
        {{"--from", "devin", "--hook-stdin"}, R"({"session_id":" "})", "",
         "error: Devin hook payload is missing session_id\n"},
        {{"--from", "cursor", "--session-dir", "/nowhere", "--json"},
         "",
         R"({
  "status": "error",
  "client": "cursor",
  "project_path": "*",
  "results": [],
  "error": "No cursor sessions found for project: *",
  "hint": null
}
)",
         ""},
    };
    for (const Case& c : cases) {
        const RunResult result = run(c.args, c.stdin_text);
        EXPECT_EQ(result.out, c.out) << c.args[1];
        // The rest of this message is the JSON parser's own wording, so its beginning is compared
        // and the expected text in the table stays empty.
        if (c.stdin_text == "{") {
            EXPECT_TRUE(result.err.starts_with("error: invalid Devin hook payload: ")) << result.err;
        } else {
            EXPECT_EQ(result.err, c.err) << c.args[1];
        }
        EXPECT_EQ(result.code, 1) << c.args[1];
    }
    // Holds for the case with --apply as well: the refusal comes before anything is sent.
    EXPECT_TRUE(server.requests().empty());
}

// A chat the listing takes (it has a user turn) that the reader refuses (no turn has any text): the
// preview shows it as failed and still succeeds, JSON and --apply report it, the other chat goes on.
TEST_F(SyncTest, AChatListedButRefusedByTheReader) {
    const std::string chats = "/home/me/.gemini/tmp/p/chats/";
    // This file ties the chat folder to the project. Its name "p" says nothing about the path, so
    // without it the run from /home/me/app would not find the chats.
    fs.add_file("/home/me/.gemini/tmp/p/.project_root", "/home/me/app\n");
    fs.add_file(chats + "session-good.json",
                R"({"sessionId":"good","messages":[{"type":"user","content":"Plan the trip"},)"
                R"({"type":"gemini","content":"Done"}]})",
                8 * kSecond);
    // With 9 s against 8 s the blank chat is the newer one and is handled first, so the good chat
    // coming through shows that the refusal did not end the run.
    fs.add_file(chats + "session-blank.json",
                R"({"sessionId":"blank","messages":[{"type":"user","content":" "},{"type":"gemini","content":""}]})",
                9 * kSecond);
    const std::string refused =
        "/home/me/.gemini/tmp/p/chats/session-blank.json: No valid user/assistant messages found in Gemini session file";

    const RunResult preview = run({"--from", "gemini-cli"});
    EXPECT_EQ(preview.code, 0) << preview.err;
    // The heading counts both chats because the listing found both, although the refused one gets
    // its line on stderr instead of here.
    EXPECT_EQ(preview.out, "Preview \u2014 2 gemini-cli session(s). No changes made; re-run with --apply to import.\n"
                           "  gemini-cli-good (2 messages) Plan the trip\n");
    EXPECT_EQ(preview.err, "  ! " + refused + "\n");
    EXPECT_TRUE(server.requests().empty());

    const RunResult json = run({"--from", "gemini-cli", "--json"});
    // The same preview that exits with 0 as text exits with 1 as JSON, where the status is
    // partial_failure.
    EXPECT_EQ(json.code, 1);
    EXPECT_EQ(json.err, "error: thread sync incomplete: 1 session(s) failed\n");
    const Json report = Json::parse(json.out);
    EXPECT_EQ(report["status"], "partial_failure");
    EXPECT_EQ(report["failed"], 1);
    // The reader refused the file before a thread could be made of it, so this result has no
    // thread_id, title or message count, unlike a session whose push failed.
    EXPECT_EQ(report["results"][0].dump(),
              R"({"action":"failed","session_id":"blank","file":"/home/me/.gemini/tmp/p/chats/session-blank.json",)"
              R"("error":"No valid user/assistant messages found in Gemini session file"})");
    EXPECT_EQ(report["results"][1]["action"], "ready");
    EXPECT_TRUE(server.requests().empty());

    server.on("POST", "/threads", FakeReply::json(200, Json::object()));
    server.on("POST", "/threads/history-sync/completed", FakeReply::json(200, Json::object()));
    const RunResult applied = run({"--from", "gemini-cli", "--apply"});
    EXPECT_EQ(applied.code, 1);
    EXPECT_EQ(applied.out, "");
    EXPECT_EQ(applied.err, "Sync Finished With Errors: 1 session(s) failed\n  ! " + refused +
                               "\n  Re-run with --json for complete per-session diagnostics.\n"
                               "error: thread sync incomplete: 1 session(s) failed\n");
    const auto creates = server.requests_to("POST", "/threads");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].json()["thread_id"], "gemini-cli-good");
    const auto completed = server.requests_to("POST", "/threads/history-sync/completed");
    ASSERT_EQ(completed.size(), 1u);
    // A session that could not be read counts as failed here just like one the server turned down.
    // Without --space-id the body has no space_id key at all.
    EXPECT_EQ(completed[0].body, R"({"client":"gemini-cli","imported_count":1,"imported_message_count":2,)"
                                 R"("created_count":1,"updated_count":0,"failed_count":1})");
}

// The newest Codex writes where an ordinary session was started into "thread_source" as well: its
// session is listed under its project however the sessions are asked for, and the sub-agent it spawned
// beside it is not.
TEST_F(SyncTest, Codex146SessionIsListedAndItsSubAgentIsNot) {
    using namespace sessions::codex_test;
    const std::string sample = sessions::read_session_fixture(std::string(kCodex146Sample));
    const std::string day = "/home/me/.codex/sessions/2026/08/03/";
    fs.add_dir(std::string(kCodex146Project));
    fs.add_file(day + "rollout-2026-08-03T10-48-56-" + std::string(kCodex146SessionId) + ".jsonl", sample, 5 * kSecond);
    // The sub-agent's file is given the later time, so if it were taken for a session it would
    // come first in the listing as well as raise the count to 2.
    fs.add_file(day + "rollout-2026-08-03T10-50-00-sub-1.jsonl", codex146_subagent_rollout(sample), 6 * kSecond);
    const std::string listed = "Preview \u2014 1 codex session(s). No changes made; re-run with --apply to import.\n"
                               "  codex-" + std::string(kCodex146SessionId) + " (3 messages) List the files\n";
    // Three ways to reach the same files: by project, over all projects, and from a given folder
    // narrowed by project. They must print the same text, so the sub-agent has to be left out on
    // each of these paths.
    const std::vector<std::vector<std::string>> asked = {
        {"--from", "codex", "-p", std::string(kCodex146Project)},
        {"--from", "codex", "--all-projects"},
        {"--from", "codex", "--session-dir", "/home/me/.codex/sessions", "-p", std::string(kCodex146Project)},
    };
    for (const auto& args : asked) {
        const RunResult result = run(args);
        EXPECT_EQ(result.code, 0) << args[2] << "\n" << result.err;
        EXPECT_EQ(result.out, listed) << args[2];
        EXPECT_EQ(result.err, "") << args[2];
    }
    EXPECT_TRUE(server.requests().empty());
}

// A session without a prompt to name it (its one prompt is too long for a title; --full keeps it) takes
// its project folder's name as its title. A line break or a tab in that name is shown escaped on its
// preview line, which stays one line; the title stored with the thread, and the one --json prints, are
// the name as it is.
TEST_F(SyncTest, AFolderNameWithAControlCharacterKeepsItsPreviewLineWhole) {
    using namespace sessions::codex_test;
    struct Case {
        std::string id;
        std::string folder;
        std::string shown;
    };
    const std::string long_prompt(501, 'x');
    // Newest first, as the preview lists them.
    const std::vector<Case> cases = {
        {"lf", "my\napp", R"("Codex: my\napp")"},
        {"tab", "my\tapp", R"("Codex: my\tapp")"},
        {"plain", "myapp", "Codex: myapp"},
    };
    std::string expected = "Preview \u2014 3 codex session(s). No changes made; re-run with --apply to import.\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // The times 9 s, 8 s and 7 s keep the sessions in the order of the table, so position i in
        // the listing, in the JSON results and in the creates below is cases[i]. The cwd goes
        // through a Json value, which escapes the line break or tab for the file.
        fs.add_file("/home/me/.codex/sessions/2025/01/01/rollout-2025-01-01T10-00-00-" + c.id + ".jsonl",
                    rollout({meta(Json{{"id", c.id}, {"cwd", "/home/me/" + c.folder}}), user_event(long_prompt),
                             agent_event("ok")}),
                    static_cast<std::int64_t>(9 - i) * kSecond);
        expected += "  codex-" + c.id + " (2 messages) " + c.shown + "\n";
    }
    const RunResult preview = run({"--from", "codex", "--all-projects", "--full"});
    EXPECT_EQ(preview.code, 0) << preview.err;
    EXPECT_EQ(preview.out, expected);
    EXPECT_EQ(preview.err, "");

    const RunResult json = run({"--from", "codex", "--all-projects", "--json", "--full"});
    ASSERT_EQ(json.code, 0) << json.err;
    const Json listed = Json::parse(json.out)["results"];
    ASSERT_EQ(listed.size(), cases.size()) << json.out;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The folder strings hold the real control characters, so this compares the unescaped
        // title after parsing. The escaping belongs to the text preview alone.
        EXPECT_EQ(listed[i]["title"], "Codex: " + cases[i].folder) << json.out;
    }

    server.on("POST", "/threads", FakeReply::json(200, Json::object()));
    server.on("POST", "/threads/history-sync/completed", FakeReply::json(200, Json::object()));
    const RunResult applied = run({"--from", "codex", "--all-projects", "--apply", "--full"});
    EXPECT_EQ(applied.code, 0) << applied.err;
    const auto creates = server.requests_to("POST", "/threads");
    ASSERT_EQ(creates.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(creates[i].json()["title"], "Codex: " + cases[i].folder);
    }
}

// An application listed only from the folder it is given: ZCode hook transcripts pushed with --apply.
TEST_F(SyncTest, ZCodeTranscriptsFromTheirFolder) {
    // The file name becomes the session's id in lower case with a dash for the space: "Run 42"
    // gives zcode-run-42. The two turns write their times differently, one as an ISO string and
    // one as Unix seconds 100 seconds later, and both have to be read.
    fs.add_file("/tmp/hook/Run 42.jsonl",
                R"({"type":"system","content":"rules","cwd":"/home/me/app"})" "\n"
                R"({"role":"user","content":"Ship it","timestamp":"2025-03-01T10:00:00Z"})" "\n"
                R"({"role":"assistant","content":"Shipped","timestamp":1740823300})" "\n",
                7 * kSecond);
    server.on("POST", "/threads", FakeReply::json(200, Json::object()));
    server.on("POST", "/threads/history-sync/completed", FakeReply::json(200, Json::object()));
    const RunResult result = run({"--from", "zcode", "--session-dir", "/tmp/hook", "--apply", "--json"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(Json::parse(result.out)["results"][0]["thread_id"], "zcode-run-42") << result.out;
    const auto creates = server.requests_to("POST", "/threads");
    ASSERT_EQ(creates.size(), 1u);
    Json body = creates[0].json();
    EXPECT_EQ(body["thread_id"], "zcode-run-42");
    // The workspace comes from the cwd of the system record, so that record is read for its folder
    // even though it does not become a message.
    EXPECT_EQ(body["workspace"], "/home/me/app");
    // The hook's system record is no turn of the conversation.
    ASSERT_EQ(body["messages"].size(), 2u);
    EXPECT_EQ(body["messages"][0]["content"], "Ship it");
    EXPECT_EQ(body["messages"][1]["content"], "Shipped");
    const auto completed = server.requests_to("POST", "/threads/history-sync/completed");
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0].json()["client"], "zcode");
}

// One session of each application that compares or hashes the project folder, all of the folder
// /home/me/code/webshop; the folder above it holds a Codex session of its own.
const std::string kShop = "/home/me/code/webshop";
// The SHA-256 of kShop in hex: the name Gemini CLI gives the folder of its chats.
const std::string kShopHash = "5db89e73fbe8deae0645d96fd027940ae13eece085cd5a2ad1e58e02b6ddbaa7";

// The applications tie a session to its folder in different ways: by a recorded path, by a folder
// name made from the path, or by a hash of it. The two sessions of the base fixture belong to
// /home/me/app and must not turn up in a search for the shop folder.
struct ProjectSpellingTest : SyncTest {
    ProjectSpellingTest() {
        using namespace sessions::codex_test;
        const std::string home = "/home/me/";
        fs.add_dir(kShop);
        // Exists so that a run can start outside the home folder and reach the project through
        // "~".
        fs.add_dir("/srv");
        fs.add_file(home + ".claude/projects/-home-me-code-webshop/c1.jsonl",
                    R"({"type":"user","sessionId":"c1","cwd":")" + kShop +
                        R"(","timestamp":"2025-01-01T00:00:00Z","message":{"role":"user","content":"claude prompt"}})"
                        "\n"
                        R"({"type":"assistant","sessionId":"c1","timestamp":"2025-01-01T00:00:01Z",)"
                        R"("message":{"role":"assistant","content":"ok"}})" "\n");
        fs.add_file(home + ".codex/sessions/2025/01/01/rollout-2025-01-01T10-00-00-x1.jsonl",
                    rollout({meta(Json{{"id", "x1"}, {"cwd", kShop}}), user_event("codex prompt"), agent_event("ok")}));
        // A session of the parent folder, which would raise the Codex count to 2 if a project were
        // matched by prefix or if a ".." step were resolved one level too far.
        fs.add_file(home + ".codex/sessions/2025/01/01/rollout-2025-01-01T10-00-00-up.jsonl",
                    rollout({meta(Json{{"id", "up"}, {"cwd", "/home/me/code"}}), user_event("above"), agent_event("ok")}));
        // The chat itself records no folder, so the hash in the path is its one link to the
        // project. It has to be computed anew if kShop changes, and a path hashed with a trailing
        // slash would miss it.
        fs.add_file(home + ".gemini/tmp/" + kShopHash + "/chats/session-g1.json",
                    R"({"sessionId":"g1","messages":[{"type":"user","content":"gemini prompt"},)"
                    R"({"type":"gemini","content":"ok"}]})");
        // OpenCode spreads a session over three trees: the session file names the folder, the
        // messages lie under the session's id, and the text lies in parts under each message's id.
        // The ids o1, m1 and m2 must agree across them or the session has no text.
        const std::string storage = home + ".local/share/opencode/storage/";
        fs.add_file(storage + "session/p/o1.json", R"({"id":"o1","directory":")" + kShop + R"(","title":"opencode prompt"})");
        fs.add_file(storage + "message/o1/1.json", R"({"id":"m1","role":"user"})");
        fs.add_file(storage + "part/m1/1.json", R"({"type":"text","text":"opencode prompt"})");
        fs.add_file(storage + "message/o1/2.json", R"({"id":"m2","role":"assistant"})");
        fs.add_file(storage + "part/m2/1.json", R"({"type":"text","text":"ok"})");
        // The folder and the id are in the summary while the conversation is in the update stream
        // beside it, so both files are needed for one session.
        fs.add_file(home + ".grok/sessions/g/k1/summary.json", R"({"info":{"id":"k1","cwd":")" + kShop + R"("}})");
        fs.add_file(home + ".grok/sessions/g/k1/updates.jsonl",
                    R"({"method":"session/update","params":{"update":{"sessionUpdate":"user_message_chunk",)"
                    R"("content":{"type":"text","text":"grok prompt"}}}})" "\n"
                    R"({"method":"session/update","params":{"update":{"sessionUpdate":"agent_message_chunk",)"
                    R"("content":{"type":"text","text":"ok"}}}})" "\n");
        fs.add_file(home + ".pi/agent/sessions/--home-me-code-webshop--/p1.jsonl",
                    R"({"type":"session","id":"p1","cwd":")" + kShop + R"(","timestamp":"2025-01-01T00:00:00Z"})" "\n"
                    R"({"type":"message","id":"u","parentId":"","message":{"role":"user","content":"pi prompt"}})" "\n"
                    R"({"type":"message","id":"a","parentId":"u","message":{"role":"assistant","content":"ok"}})" "\n");
        fs.add_file(home + ".kimi-code/sessions/wd/k1/state.json", R"({"cwd":")" + kShop + R"("})");
        fs.add_file(home + ".kimi-code/sessions/wd/k1/agents/main/wire.jsonl",
                    R"({"type":"context.append_message","message":{"role":"user","content":"kimi prompt",)"
                    R"("origin":{"kind":"user"}}})" "\n"
                    R"({"type":"context.append_loop_event","event":{"type":"content.part","part":"ok"}})" "\n"
                    R"({"type":"context.append_loop_event","event":{"type":"turn.end"}})" "\n");
        // Cursor's lines carry no folder either; the project is recognised by the folder name,
        // which has dashes for slashes and, unlike Claude Code's, no leading dash.
        fs.add_file(home + ".cursor/projects/home-me-code-webshop/agent-transcripts/u1.jsonl",
                    R"({"role":"user","message":{"content":"cursor prompt"}})" "\n"
                    R"({"role":"assistant","message":{"content":"ok"}})" "\n");
        // The folder name "h" gives no hint of the project, so the match has to come from the cwd
        // in the first record.
        fs.add_file(home + ".codebuddy/projects/h/b1.jsonl",
                    R"({"cwd":")" + kShop + R"(","role":"user","content":"buddy prompt","timestamp":1700000000})" "\n"
                    R"({"role":"assistant","content":"ok","timestamp":1700000001})" "\n");
        fs.add_file(home + ".craft-agent/workspaces/w/config.json", "{}");
        fs.add_file(home + ".craft-agent/workspaces/w/sessions/a1/session.jsonl",
                    R"({"id":"a1","workingDirectory":")" + kShop + R"("})" "\n"
                    R"({"type":"user","content":"craft prompt"})" "\n"
                    R"({"type":"assistant","content":"ok"})" "\n");
        // This one lies outside the home folder and is found only when --session-dir points to it,
        // which is why the zcode entry in the test below has extra arguments.
        fs.add_file("/tmp/hook/z1.jsonl", R"({"type":"system","content":"rules","cwd":")" + kShop + R"("})" "\n"
                                          R"({"role":"user","content":"zcode prompt"})" "\n"
                                          R"({"role":"assistant","content":"ok"})" "\n");
        // Paseo's record spells the folder with a trailing slash; its Codex child does not.
        fs.add_file(home + ".paseo/agents/r.json",
                    R"({"provider":"codex","cwd":")" + kShop + R"(/","persistence":{"sessionId":"x1"}})");
    }
};

// The folder typed relative, with a trailing slash, through "." or "..", absolute with a slash, with
// doubled slashes or through "~": every importer is handed one spelling, finds the folder's one session
// and prints what the bare spelling prints.
TEST_F(ProjectSpellingTest, EverySpellingOfTheFolderFindsItsOneSession) {
    // The folder a command is run in and the text typed after -p; together they must lead to
    // kShop. From kShop itself, "../../code/webshop" climbs to /home/me and comes back down to the
    // same folder.
    struct Spelling {
        std::string cwd;
        std::string project;
    };
    const Spelling spellings[] = {
        {"/home/me", "code/webshop/"},     {"/home/me", "./code/webshop"},   {kShop, "../webshop"},
        {kShop, "../../code/webshop"},     {"/home/me/code", "../code/webshop"}, {"/", kShop + "/"},
        {"/home/me", "code/webshop//"},    {"/home/me", "code//webshop/."},  {"/srv", "~/code/webshop/"},
        {"/", "/home/me/../me/code/./webshop"},
    };
    struct App {
        std::string from;
        std::string line;
        std::vector<std::string> extra;
    };
    // The line is what the preview must print for the application's one session. Paseo shows a
    // Codex thread because its record points to the Codex session x1 and holds no conversation of
    // its own.
    const App apps[] = {
        {"claude-code", "claude-code-c1 (2 messages) claude prompt", {}},
        {"codex", "codex-x1 (2 messages) codex prompt", {}},
        {"gemini-cli", "gemini-cli-g1 (2 messages) gemini prompt", {}},
        {"opencode", "opencode-o1 (2 messages) opencode prompt", {}},
        {"grok", "grok-k1 (2 messages) grok prompt", {}},
        {"pi", "pi-p1 (2 messages) pi prompt", {}},
        {"kimi-code", "kimi-code-k1 (2 messages) kimi prompt", {}},
        {"cursor", "cursor-u1 (2 messages) cursor prompt", {}},
        {"codebuddy", "codebuddy-b1 (2 messages) buddy prompt", {}},
        {"craft-agent", "craft-agent-a1 (2 messages) craft prompt", {}},
        {"zcode", "zcode-z1 (2 messages) zcode prompt", {"--session-dir", "/tmp/hook"}},
        {"paseo", "codex-x1 (2 messages) codex prompt", {}},
    };
    // The current directory is a property of the shared file system and stays set after the call,
    // so it is set anew for each run and no run depends on the one before it.
    const auto sync = [&](const App& app, const std::string& cwd, const std::string& project, bool json) {
        fs.set_current_dir(cwd);
        std::vector<std::string> args = {"--from", app.from, "-p", project};
        args.insert(args.end(), app.extra.begin(), app.extra.end());
        if (json) {
            args.push_back("--json");
        }
        return run(args);
    };
    // The bare spelling is checked against fixed text once per application, and its two results
    // then serve as the reference for the ten spellings. A difference further down is therefore
    // one of spelling, not of the importer's output.
    for (const App& app : apps) {
        const RunResult bare = sync(app, "/home/me", "code/webshop", false);
        EXPECT_EQ(bare.code, 0) << app.from << "\n" << bare.err;
        EXPECT_EQ(bare.out, "Preview \u2014 1 " + app.from +
                                " session(s). No changes made; re-run with --apply to import.\n  " + app.line + "\n")
            << app.from;
        EXPECT_EQ(bare.err, "") << app.from;
        const RunResult bare_json = sync(app, "/home/me", "code/webshop", true);
        // The JSON names the project in its absolute form. As the other spellings must print the
        // same bytes, this pins project_path for all of them.
        EXPECT_EQ(Json::parse(bare_json.out)["project_path"], kShop) << app.from;
        for (const Spelling& spelling : spellings) {
            const std::string where = app.from + " -p " + spelling.project + " in " + spelling.cwd;
            for (const bool json : {false, true}) {
                // Running both formats matters because the JSON includes the project path, which
                // the text preview does not show.
                const RunResult result = sync(app, spelling.cwd, spelling.project, json);
                const RunResult& expected = json ? bare_json : bare;
                EXPECT_EQ(result.code, expected.code) << where << "\n" << result.err;
                EXPECT_EQ(result.out, expected.out) << where;
                EXPECT_EQ(result.err, expected.err) << where;
            }
        }
    }
    EXPECT_TRUE(server.requests().empty());
}

// A Codex session that recorded its folder with a trailing slash or a "." step belongs to the folder
// typed plainly; the folder it records is pushed as it was recorded.
TEST_F(ProjectSpellingTest, ARecordedFolderIsComparedInItsPlainSpelling) {
    using namespace sessions::codex_test;
    // A folder of its own, so the Codex session the fixture recorded for webshop stays out of the
    // count of two.
    fs.add_dir("/home/me/code/shop");
    const std::string day = "/home/me/.codex/sessions/2025/01/02/";
    fs.add_file(day + "rollout-2025-01-02T10-00-00-slash.jsonl",
                rollout({meta(Json{{"id", "slash"}, {"cwd", "/home/me/code/shop/"}}), user_event("slash"),
                         agent_event("ok")}),
                2 * kSecond);
    fs.add_file(day + "rollout-2025-01-02T10-00-00-dot.jsonl",
                rollout({meta(Json{{"id", "dot"}, {"cwd", "/home/me/./code/shop"}}), user_event("dot"),
                         agent_event("ok")}),
                kSecond);
    // The fixture starts in /home/me/app, from where "code/shop" would lead to a folder that does
    // not exist.
    fs.set_current_dir("/home/me");
    server.on("POST", "/threads", FakeReply::json(200, Json::object()));
    server.on("POST", "/threads", FakeReply::json(200, Json::object()));
    server.on("POST", "/threads/history-sync/completed", FakeReply::json(200, Json::object()));
    const RunResult result = run({"--from", "codex", "-p", "code/shop", "--apply"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1), "Synced: 2 created, 0 updated, 0 unchanged\n");
    const auto creates = server.requests_to("POST", "/threads");
    ASSERT_EQ(creates.size(), 2u);
    // The slash session has the later file time, 2 s against 1 s, and is pushed first. Normalizing
    // is for the comparison alone: the workspace keeps the trailing slash here and the "." step in
    // the other session.
    EXPECT_EQ(creates[0].json()["thread_id"], "codex-slash");
    EXPECT_EQ(creates[0].json()["workspace"], "/home/me/code/shop/");
    EXPECT_EQ(creates[1].json()["thread_id"], "codex-dot");
    EXPECT_EQ(creates[1].json()["workspace"], "/home/me/./code/shop");
}

// `threads sync` run whole with HOME at `home`, against a server it never reaches.
RunResult sync_in_home(const std::string& home, std::vector<std::string> args) {
    test::LineOptions options;
    options.env["HOME"] = home;
    options.env["TOLV_API_URL"] = "http://127.0.0.1:9";
    args.insert(args.begin(), {"threads", "sync"});
    return test::run_line(args, options);
}

// A record longer than the 64 MiB line cap (a prompt with a pasted dump, say) is passed over, and
// the preview says which line of which file on stderr; --json stdout is the same as with a blank
// line in its place. The long line is a hole of a sparse file on disk: nothing of it is written.
TEST(SyncLongRecord, APreviewReadsTheSessionWithoutItAndSaysSo) {
    const test::TempDir home;
    const std::string project = home.file("app");
    std::filesystem::create_directories(project);
    const std::string folder = home.file(".claude/projects");
    std::filesystem::create_directories(folder + "/x");
    // The folder "x" does not encode the project's path. The runs use --all-projects, so the
    // session is found regardless of that name.
    const std::string path = folder + "/x/s1.jsonl";
    const std::string head = R"({"type":"user","sessionId":"s1","cwd":")" + project +
                             R"(","timestamp":"2025-01-01T00:00:00Z","message":{"role":"user","content":"first"}})" "\n";
    const std::string tail = R"({"type":"assistant","sessionId":"s1","timestamp":"2025-01-01T00:00:01Z",)"
                             R"("message":{"role":"assistant","content":"ok"}})" "\n"
                             R"({"type":"user","sessionId":"s1","timestamp":"2025-01-01T00:00:02Z",)"
                             R"("message":{"role":"user","content":"second"}})" "\n";
    const auto write = [&](bool long_line) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << head;
        if (long_line) {
            out.seekp(static_cast<std::streamoff>(head.size() + (std::size_t{64} << 20) + 1));
        }
        out << "\n" << tail;
        out.close();
        std::filesystem::last_write_time(path, std::filesystem::file_time_type(std::chrono::seconds(1)));
    };
    const auto run = [&](std::vector<std::string> extra) {
        extra.insert(extra.begin(), {"--from", "claude-code", "--all-projects"});
        return sync_in_home(home.path(), extra);
    };
    write(false);
    const RunResult blank_json = run({"--json"});
    ASSERT_EQ(blank_json.code, 0) << blank_json.err;
    EXPECT_EQ(blank_json.err, "");

    write(true);
    const std::string warning = "Warning: skipped line 2 of " + path + ": longer than 64 MiB\n";
    const RunResult text = run({});
    ASSERT_EQ(text.code, 0) << text.err;
    // Three messages: the one before the long line and both after it. Passing over the line must
    // leave the reader at the start of the next one, not end the file there.
    EXPECT_EQ(text.out, "Preview \u2014 1 claude-code session(s). No changes made; re-run with --apply to import.\n"
                        "  claude-code-s1 (3 messages) first\n");
    EXPECT_EQ(text.err, warning);
    const RunResult json = run({"--json"});
    ASSERT_EQ(json.code, 0) << json.err;
    EXPECT_EQ(json.out, blank_json.out);
    EXPECT_EQ(json.err, warning);
}

// A database row longer than the 64 MiB record cap (a pasted dump, say) is passed over: the preview
// reads its session without it, lists the other session, and says on stderr which row of which
// database it was; --json stdout is the same as without the row.
TEST(SyncLongRecord, ADatabaseRowOverTheCapIsPassedOverAndTold) {
    const test::TempDir home;
    const std::string db = home.file(".hermes/state.db");
    // Session a has rows 1 to 3 and b has rows 4 and 5. The content of row 2 is 67108865 bytes,
    // one over 64 MiB, made by SQLite from a zero blob so that the statement stays short. Both
    // titles are NULL, so the first prompt names each session, and a comes first because it
    // started later.
    sessions::make_sqlite_database(
        db,
        "CREATE TABLE sessions(id, source, title, started_at, ended_at, message_count);"
        "CREATE TABLE messages(id, session_id, role, content, tool_call_id, tool_calls, tool_name, timestamp, "
        "token_count, finish_reason, reasoning, reasoning_details, codex_reasoning_items);"
        "INSERT INTO sessions VALUES('a', 'cli', NULL, 1736000000, 1736000100, 3);"
        "INSERT INTO sessions VALUES('b', 'cli', NULL, 1735000000, 1735000100, 2);"
        "INSERT INTO messages(id, session_id, role, content, timestamp) VALUES(1, 'a', 'user', 'first', 1);"
        "INSERT INTO messages(id, session_id, role, content, timestamp) VALUES(2, 'a', 'user', "
        "CAST(zeroblob(67108865) AS TEXT), 2);"
        "INSERT INTO messages(id, session_id, role, content, timestamp) VALUES(3, 'a', 'assistant', 'ok', 3);"
        "INSERT INTO messages(id, session_id, role, content, timestamp) VALUES(4, 'b', 'user', 'other', 4);"
        "INSERT INTO messages(id, session_id, role, content, timestamp) VALUES(5, 'b', 'assistant', 'ok', 5);");
    const auto run = [&](std::vector<std::string> extra) {
        extra.insert(extra.begin(), {"--from", "hermes", "--all-projects"});
        return sync_in_home(home.path(), extra);
    };
    const std::string warning = "Warning: skipped messages row 2 of " + db + ": longer than 64 MiB\n";
    const RunResult text = run({});
    ASSERT_EQ(text.code, 0) << text.err;
    // Session a shows 2 messages although its own message_count column says 3: the number is that
    // of the messages read, without the row passed over.
    EXPECT_EQ(text.out, "Preview \u2014 2 hermes session(s). No changes made; re-run with --apply to import.\n"
                        "  a (2 messages) first\n"
                        "  b (2 messages) other\n");
    EXPECT_EQ(text.err, warning);
    const RunResult json = run({"--json"});
    ASSERT_EQ(json.code, 0) << json.err;
    EXPECT_EQ(json.err, warning);

    // Runs against the database that is already there and takes out the long row alone. The
    // sessions table still says 3 messages, so the equal output shows that the skipped row leaves
    // no trace on stdout.
    sessions::make_sqlite_database(db, "DELETE FROM messages WHERE id = 2");
    const RunResult without = run({"--json"});
    ASSERT_EQ(without.code, 0) << without.err;
    EXPECT_EQ(without.err, "");
    EXPECT_EQ(json.out, without.out);
}

// A Gemini CLI chat holding a message over the 64 MiB cap is left out of the listing, and the run is
// told which file; the other chats are listed as before. The long message is a hole of a sparse file.
TEST(SyncLongRecord, AGeminiChatOverTheCapIsLeftOutAndTold) {
    const test::TempDir home;
    const std::string chats = home.file(".gemini/tmp/p/chats");
    std::filesystem::create_directories(chats);
    const std::string small = chats + "/session-small.json";
    const std::string large = chats + "/session-large.json";
    // The stream is a temporary that is closed at the end of the statement, so the file is
    // complete before a run reads it. The block below does the same for the large file.
    std::ofstream(small) << R"({"sessionId":"small","messages":[{"type":"user","content":"Plan the trip"},)"
                            R"({"type":"gemini","content":"Done"}]})";
    {
        std::ofstream out(large, std::ios::binary);
        const std::string head = R"({"sessionId":"large","messages":[{"type":"user","content":")";
        out << head;
        // The gap alone is 64 MiB, so together with the text around it the file is over the cap.
        // The limit applies to the chat file as a whole here, which is why the warning names a
        // file and no line.
        out.seekp(static_cast<std::streamoff>(head.size() + (std::size_t{64} << 20)));
        out << R"("},{"type":"gemini","content":"Done"}]})";
    }
    const auto run = [&] { return sync_in_home(home.path(), {"--from", "gemini-cli", "--all-projects"}); };
    const std::string warning = "Warning: skipped " + large + ": larger than 64 MiB\n";
    const RunResult both = run();
    EXPECT_EQ(both.code, 0) << both.err;
    EXPECT_EQ(both.out, "Preview \u2014 1 gemini-cli session(s). No changes made; re-run with --apply to import.\n"
                        "  gemini-cli-small (2 messages) Plan the trip\n");
    EXPECT_EQ(both.err, warning);

    // With the small chat gone nothing is left to list, and the run fails as for a project without
    // sessions. The warning is still printed first, so the user can see why the chat on disk was
    // not found.
    std::filesystem::remove(small);
    const RunResult alone = run();
    EXPECT_EQ(alone.code, 1);
    EXPECT_EQ(alone.out, "");
    EXPECT_EQ(alone.err, warning + "Sync Failed: No gemini-cli sessions found for project: __all__\n");
}

}  // namespace
}  // namespace tolv
