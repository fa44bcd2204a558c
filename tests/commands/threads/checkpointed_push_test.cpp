// `threads save --checkpointed` and `threads sync --checkpointed` in process against the fake server,
// over a real folder holding a Codex rollout and the checkpoint state: what each batch sends, what
// the checkpoint file holds after it, and how a run resumes, skips, takes over or starts again.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "capture/checkpoint_store.h"
#include "capture/session_checkpoint.h"
#include "core/clock.h"
#include "core/file_system.h"
#include "core/hash/sha256.h"
#include "core/http/curl_transport.h"
#include "core/http/http_transport.h"
#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"
#include "fake_server/temp_dir.h"
#include "sessions/codex/codex.h"
#include "sessions/codex/codex_test_support.h"
#include "sessions/session_test_support.h"
#include "support/planted_leftovers.h"
#include "support/run_line.h"
#include "support/thread_created.h"

namespace tolv {
namespace {

namespace fs = std::filesystem;
using test::FakeReply;
using test::FakeServer;
using test::RunResult;
using namespace std::chrono_literals;

// Compact JSON holds no raw line break (one inside a string is written as an escape), so each
// record takes exactly one line of the rollout. The newline belongs to the record, and the tests
// rely on that when they add up the sizes of such strings to get byte offsets.
std::string push_record(const Json& value) { return value.dump() + "\n"; }

// The session's first line. Its id is the S1 that save() passes and that ends up in the thread's
// name, codex-S1; its length is the first term of the offsets the tests compute.
std::string meta_line() {
    return push_record({{"timestamp", "2025-01-01T10:00:00Z"},
                   {"type", "session_meta"},
                   {"payload", {{"id", "S1"}, {"cwd", "/w/app"}}}});
}

// One exchange as two records, a user's question and the agent's answer, both carrying n so that a
// test can tell which turn went up. Two messages a turn is also what save()'s batch size of 2 is
// matched to: each turn fills one batch, so batch borders fall on turn borders and can be computed
// from the sizes of these strings.
std::string turn(int n) {
    const std::string i = std::to_string(n);
    return push_record({{"timestamp", "2025-01-01T10:00:01Z"},
                   {"type", "event_msg"},
                   {"payload", {{"type", "user_message"}, {"message", "question " + i}}}}) +
           push_record({{"timestamp", "2025-01-01T10:00:02Z"},
                   {"type", "event_msg"},
                   {"payload", {{"type", "agent_message"}, {"message", "answer " + i}}}});
}

// Reads in binary, so the text's size is the file's size in bytes and can stand for an offset. A
// file that can't be opened gives an empty string rather than an error.
std::string read_push_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The answer that confirms a checkpointed append. `total` is the thread's count after the batch,
// not before it: a second turn added to a first is (2, 4).
Json appended(int added, int total) {
    return {{"messages_added", added}, {"total_messages", total}, {"append_mode", "checkpointed"}};
}

// Hands each request to the server's transport after `before(n)` for the n-th request (from 0).
class HookedTransport final : public http::HttpTransport {
public:
    // Shares ownership of the inner transport, so a test may hand over the result of
    // server.transport() without keeping it.
    HookedTransport(std::shared_ptr<http::HttpTransport> inner, std::function<void(int)> before)
        : m_inner(std::move(inner)), m_before(std::move(before)) {}
    http::HttpReply send(const http::HttpRequest& request) override {
        // The hook runs before the request leaves, on the caller's thread, so whatever it changes
        // is in place by the time the reply comes back. The count goes up after it is read: the
        // first request is 0.
        m_before(m_count++);
        return m_inner->send(request);
    }
    http::HttpReply send_streamed(const http::HttpRequest& request, const http::StreamCallbacks& callbacks) override {
        // Uses the same count as send(), so n numbers the requests in the order they were sent,
        // whichever of the two ways they went.
        m_before(m_count++);
        return m_inner->send_streamed(request, callbacks);
    }

private:
    std::shared_ptr<http::HttpTransport> m_inner;
    std::function<void(int)> m_before;
    int m_count = 0;
};

struct CheckpointedPushTest : ::testing::Test {
    // The folder must exist for the `-p` argument of save(). The metadata merge is answered here
    // for the whole fixture because it follows a successful append in many tests; those that never
    // get that far would leave this reply unused, which is why unused replies are allowed.
    CheckpointedPushTest() {
        fs::create_directories(temp.file("app"));
        rollout = temp.file("rollout-S1.jsonl");
        server.on("POST", "/threads/codex-S1/metadata/merge", FakeReply::json(200, Json::object()));
        server.allow_unused_replies();
    }

    // Without `append` the file is replaced, as opening for output alone truncates it. The stream
    // is a temporary that closes at the end of the statement, so the text is on disk before the
    // next run reads it.
    void write(const std::string& text, bool append = false) {
        std::ofstream(rollout, append ? std::ios::binary | std::ios::app : std::ios::binary) << text;
    }

    // Runs one command line in process, with an environment that points it at the fake server and
    // keeps its settings and Codex folder inside `temp`. The URL, the API key and the config
    // folder must agree with key() and state_path(), which work out where the run keeps its state
    // from the same values.
    RunResult run(std::vector<std::string> args, std::shared_ptr<http::HttpTransport> transport = nullptr) {
        test::LineOptions options;
        options.env["TOLV_API_URL"] = server.base_url();
        options.env["TOLV_API_KEY"] = "sk-test";
        options.env["TOLV_CLI_CONFIG_DIR"] = temp.file("config");
        options.env["TOLV_AGENT_ID"] = "\x01unset";
        options.env["TOLV_HOST_AGENT_ID"] = "\x01unset";
        options.env["TOLV_IMPORT_ORIGIN"] = "\x01unset";
        options.env["CODEX_HOME"] = temp.file("codex");
        // Set last, so a value from the test replaces the default of the same name above.
        for (const auto& [name, value] : env) {
            options.env[name] = value;
        }
        // A test that passes no transport talks straight to the fake server; one that does can
        // watch, delay or replace the sending.
        options.transport = transport ? transport : server.transport();
        options.process_running = process_running;
        options.clock = clock;
        return test::run_line(args, options);
    }
    // The usual command for session S1. The batch size of 2 makes each turn() one batch: a file
    // with three turns goes up as three requests. Extra arguments are put at the end, after that
    // option. The run is handed the file directly, so it needs no Codex folder.
    RunResult save(std::vector<std::string> extra = {}, std::shared_ptr<http::HttpTransport> transport = nullptr) {
        std::vector<std::string> args{"threads", "save",       "--from", "codex", "--checkpointed", "--session-file",
                                      rollout,   "--session-id", "S1",   "-p",    temp.file("app"),  "--checkpoint-batch-size",
                                      "2",       "--json"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args, std::move(transport));
    }

    // The same identity the run works out for itself, rebuilt here so that a test can find its
    // files. It is computed at each call from the present `rollout`, so a test that moves the
    // rollout must do so before it asks for a path. A changed server address or API key would lead
    // to other files too.
    SessionCheckpointKey key() const {
        return {.source = "codex",
                .session_id = "S1",
                .sink_id = compute_destination_identity(server.base_url(), "sk-test"),
                .source_path = rollout,
                .space_id = std::nullopt};
    }
    // The checkpoint (.json) and the lease (.lock) of a session lie side by side under one digest,
    // and differ only in their extension.
    std::string state_path(const char* extension) const {
        return temp.file("config") + "/session-sync/v1/" + session_checkpoint_digest(key()) + extension;
    }
    // Reads from disk at each call, so it shows what the latest run left and not a remembered
    // state.
    SessionCheckpoint checkpoint() const { return parse_session_checkpoint(read_push_file(state_path(".json"))); }

    // Every request so far, in the order the server got them. Tests compare the whole list, so a
    // request too many fails them just as a missing or misplaced one does.
    std::vector<std::string> targets() const {
        std::vector<std::string> lines;
        for (const auto& request : server.requests()) {
            lines.push_back(request.method + " " + request.path);
        }
        return lines;
    }
    // Takes the first result, enough for runs over a single session. Parsing throws when nothing
    // was printed, as after a failed save, so tests check the exit code before they call it.
    static Json result_of(const RunResult& run) { return Json::parse(run.out)["results"][0]; }

    // Declared first because the constructor takes its paths from it, and because members are
    // destroyed in reverse order: the folder is the last of them to go, after the server.
    test::TempDir temp;
    FakeServer server;
    // Part of key(), so assigning it also changes which checkpoint and lease the tests look at.
    std::string rollout;
    ProcessProbe process_running;  // none: the real process table
    std::map<std::string, std::string> env;  // more of the run's environment
    // Not owned: the clock must live as long as the run that uses it.
    Clock* clock = nullptr;                  // none: the system clock
};

// Time that stands still but for the run's sleeps, at each of which the test acts (as the holder of a
// lease would meanwhile), told how many sleeps there were and the time after this one.
class ActingClock final : public Clock {
public:
    using Act = std::function<void(int sleeps, std::chrono::system_clock::time_point now)>;
    ActingClock(std::chrono::system_clock::time_point start, Act act) : m_now(start), m_act(std::move(act)) {}
    std::chrono::system_clock::time_point now() const override { return m_now; }
    // Built from the same time as now(), so the two clocks move together and a wait measured on
    // either one has the same length.
    std::chrono::steady_clock::time_point steady_now() const override {
        return std::chrono::steady_clock::time_point(m_now.time_since_epoch());
    }
    // Returns without waiting. The order matters: the sleep is recorded and the time moved on
    // before the test acts, so the first call sees a count of 1 and the time at which the sleeper
    // wakes. A lease dated with that time is therefore fresh when the run looks at it next.
    void sleep_for(std::chrono::milliseconds duration) override {
        m_sleeps.push_back(duration);
        m_now += duration;
        m_act(static_cast<int>(m_sleeps.size()), m_now);
    }
    // Holds the length of each sleep as well as their number, so a test can check the interval
    // between two looks.
    const std::vector<std::chrono::milliseconds>& sleeps() const { return m_sleeps; }

private:
    std::chrono::system_clock::time_point m_now;
    // Called from inside sleep_for(), so its changes to files are finished before the run goes on.
    Act m_act;
    std::vector<std::chrono::milliseconds> m_sleeps;
};

// Follows one session through three runs. With two messages a batch, the first run creates the
// thread from the meta line and turn 0 and appends turn 1; the second finds nothing new; the third
// sends just the turn written since.
TEST_F(CheckpointedPushTest, FirstRunCreatesThenAppendsAndRecordsTheExactCheckpoint) {
    write(meta_line() + turn(0) + turn(1));
    server.on("POST", "/threads", FakeReply::json(200, test::thread_created("codex-S1")));
    server.on("POST", "/threads/codex-S1/append", FakeReply::json(200, appended(2, 4)));
    const RunResult first = save();
    ASSERT_EQ(first.code, 0) << first.err;
    const std::string text = read_push_file(rollout);
    const std::uint64_t end = text.size();
    // Where the first batch ends. The meta line counts into it although it yields no message, so
    // the next batch starts at the first byte of turn 1.
    const std::uint64_t after_turn0 = meta_line().size() + turn(0).size();
    // Compared as text, so the order of the members counts as well as their values. Both turns add
    // up in messages_added (2 created and 2 appended make 4), and as the last record is complete,
    // the offset reached equals the file's length.
    EXPECT_EQ(result_of(first).dump(), Json::parse(R"({"action":"created","session_id":"S1","thread_id":"codex-S1",)"
                                                   R"("message_count":4,"messages_added":4,"total_messages":4,)"
                                                   R"("upload_batches":2,"checkpoint_offset":)" +
                                                   std::to_string(end) + R"(,"observed_file_len":)" +
                                                   std::to_string(end) + R"(,"partial_record":false,)"
                                                   R"("file":"rollout-S1.jsonl"})")
                                           .dump());
    const auto requests = server.requests();
    ASSERT_EQ(targets(), (std::vector<std::string>{"POST /threads", "POST /threads/codex-S1/append",
                                                   "POST /threads/codex-S1/metadata/merge"}));
    const Json create = requests[0].json();
    EXPECT_EQ(create["messages"].size(), 2u);
    EXPECT_EQ(create["metadata"]["source_app"], "codex");
    EXPECT_EQ(create["project"], "app");
    const Json append = requests[1].json();
    std::vector<std::string> keys;
    for (const auto& [name, value] : append.items()) {
        keys.push_back(name);
    }
    // The body's members in the order they were sent. The last two make the append checkpointed:
    // one names the batch, the other tells how many messages the server should already hold.
    EXPECT_EQ(keys, (std::vector<std::string>{"messages", "deduplicate", "idempotency_key", "expected_message_count"}));
    // The key is built from the bytes the batch covers, here from the end of turn 0 to the end of
    // the file. The same bytes sent again get the same key, which lets the server recognise a
    // repeat.
    EXPECT_EQ(append["idempotency_key"],
              "codex:checkpoint:S1:" + std::to_string(after_turn0) + "-" + std::to_string(end));
    // The two messages of the create, already on the server before this batch.
    EXPECT_EQ(append["expected_message_count"], 2);
    EXPECT_EQ(append["messages"][1]["content"], "answer 1");

    // Taken from the file's own information and not from its text, so it has to be asked for here
    // and can't be written into the expected text.
    const std::string identity = sessions::codex_source_identity(DiskFileSystem().info(rollout));
    // The file is compared byte for byte, down to the missing newline after the last brace. The
    // ordinal of 5 counts lines: one meta line and two turns of two records. The session_meta
    // digest leaves out the line's newline, while the anchor and head digests cover the whole text
    // here, newlines included, which is why head_len equals the end offset.
    EXPECT_EQ(read_push_file(state_path(".json")),
              "{\n"
              "  \"version\": 1,\n"
              "  \"parser_version\": 2,\n"
              "  \"parser_mode\": \"event\",\n"
              "  \"source\": \"codex\",\n"
              "  \"session_id\": \"S1\",\n"
              "  \"sink_id\": \"" + key().sink_id + "\",\n"
              "  \"space_id\": null,\n"
              "  \"source_path_digest\": \"" + sha256_hex(rollout) + "\",\n"
              "  \"committed_offset\": " + std::to_string(end) + ",\n"
              "  \"line_ordinal\": 5,\n"
              "  \"session_meta_digest\": \"" + sha256_hex(meta_line().substr(0, meta_line().size() - 1)) + "\",\n"
              "  \"anchor_digest\": \"" + sha256_hex(text) + "\",\n"
              "  \"source_identity\": \"" + identity + "\",\n"
              "  \"head_digest\": \"" + sha256_hex(text) + "\",\n"
              "  \"head_len\": " + std::to_string(end) + ",\n"
              "  \"observed_file_len\": " + std::to_string(end) + ",\n"
              "  \"remote_message_count\": 4,\n"
              "  \"remote_initialized\": true,\n"
              "  \"content_dedup_migration\": false,\n"
              "  \"replaying_history\": false\n"
              "}");
    // The lease is given back at the end of the run, so the next one need not wait or take it
    // over.
    EXPECT_FALSE(fs::exists(state_path(".lock")));

    // Nothing new: nothing sent.
    const std::size_t sent = server.requests().size();
    // The checkpoint's offset equals the file's length, so there is nothing to read and no request
    // to make, not even one asking the server for its state.
    const RunResult idle = save();
    ASSERT_EQ(idle.code, 0) << idle.err;
    EXPECT_EQ(result_of(idle)["action"], "unchanged");
    EXPECT_EQ(result_of(idle)["upload_batches"], 0);
    EXPECT_EQ(server.requests().size(), sent);

    // One more turn: only it goes up, after what the server already holds.
    write(turn(2), true);
    // The total of 6 is the 4 messages held before and the 2 of turn 2.
    server.on("POST", "/threads/codex-S1/append", FakeReply::json(200, appended(2, 6)));
    const RunResult second = save();
    ASSERT_EQ(second.code, 0) << second.err;
    const Json result = result_of(second);
    // "appended" and not "created", as the thread was there before this run began. The count is
    // the thread's (6), messages_added is this run's (2).
    EXPECT_EQ(result["action"], "appended");
    EXPECT_EQ(result["messages_added"], 2);
    EXPECT_EQ(result["message_count"], 6);
    const Json next = server.requests_to("POST", "/threads/codex-S1/append").back().json();
    // Starts at `end`, exactly where the first run's last batch stopped, so the ranges of two runs
    // neither overlap nor leave a gap.
    EXPECT_EQ(next["idempotency_key"],
              "codex:checkpoint:S1:" + std::to_string(end) + "-" + std::to_string(read_push_file(rollout).size()));
    EXPECT_EQ(next["expected_message_count"], 4);
    EXPECT_EQ(next["messages"][0]["content"], "question 2");
    // Still the one create of the first run.
    EXPECT_EQ(server.requests_to("POST", "/threads").size(), 1u);
}

// Saves killed between writing the checkpoint's temporary file and the rename left theirs, of this
// session and of another, and their leases. A save under a free lease leaves them all (it does not
// even look); the save that takes this session's stale lease over removes this session's, whatever
// process wrote them (only the lease's holder writes them, and that one has lost it), and leaves the
// other session's for the taking over of its own lease.
TEST_F(CheckpointedPushTest, ASaveTakingOverAKilledSavesLeaseRemovesItsTemporaryFilesOnly) {
    write(meta_line() + turn(0));
    server.on("POST", "/threads", FakeReply::json(200, test::thread_created("codex-S1")));
    server.on("POST", "/threads/codex-S1/append", FakeReply::json(200, appended(2, 4)));
    const std::string& dead = test::kDeadPid;
    const std::string& live = test::kLivePid;
    // Temporary files carry the name of the checkpoint they were to become, so the digest in the
    // name tells whose they are.
    const std::string own = session_checkpoint_digest(key()) + ".json";
    const std::string other = std::string(64, 'a') + ".json";
    // The first list holds the files a takeover must remove, one written by a dead process and one
    // by a live one. The second holds those it must keep: the other session's, and names that come
    // close to this session's without being its temporary files. These lack the leading dot, end
    // in something other than digits, have no last part, use dashes for dots, or have nothing
    // before ".tmp".
    const test::PlantedLeftovers planted{
        temp.file("config") + "/session-sync/v1",
        {"." + own + ".tmp." + dead + ".1768471200000000000", "." + own + ".tmp." + live + ".17"},
        {"." + other + ".tmp." + dead + ".17", "." + other + ".tmp." + live + ".17", own + ".tmp." + dead + ".17",
         "." + own + ".tmp." + dead + ".17x", "." + own + ".tmp." + dead, "." + own + ".tmp-" + dead + "-17",
         "..tmp." + dead + ".17"}};
    planted.plant();
    // Makes the live writer count as running. Its file is still expected to go in the second save,
    // which shows that the lease decides and not the process.
    process_running = test::only_live_writer_runs;
    const RunResult first = save();
    ASSERT_EQ(first.code, 0) << first.err;
    // After a save under a free lease all the planted files are there, those of the first list
    // before those of the second.
    std::vector<std::string> every = planted.dead;
    every.insert(every.end(), planted.kept.begin(), planted.kept.end());
    EXPECT_EQ(planted.remaining(), every);

    write(turn(1), true);
    // Stands for a killed save: a lease with another owner's text that nobody will give back. It
    // has to be written after the first save, which removes its own lease at the end and would
    // otherwise have met this one.
    std::ofstream(state_path(".lock")) << "4000001-1 pid=4000001 started_at=1\n";
    // One second past the 900 for which an unrenewed lease stays in force.
    const auto killed_long_ago = std::chrono::system_clock::now() - 901s;
    fs::last_write_time(state_path(".lock"), std::chrono::file_clock::from_sys(killed_long_ago));
    const RunResult taken = save();
    ASSERT_EQ(taken.code, 0) << taken.err;
    EXPECT_EQ(result_of(taken)["action"], "appended");
    EXPECT_EQ(checkpoint().committed_offset, read_push_file(rollout).size());
    // What is left is exactly the second list, so both files of this session are gone, that of the
    // live process included.
    EXPECT_EQ(planted.remaining(), planted.kept);
    EXPECT_FALSE(fs::exists(state_path(".lock")));
}

// Three turns make a create and two appends. The first run gets through turn 0 and fails on turn
// 1; the second has to send turn 1 again and then turn 2.
TEST_F(CheckpointedPushTest, FailedBatchLeavesTheCheckpointBeforeItAndIsResentUnderTheSameKey) {
    write(meta_line() + turn(0) + turn(1) + turn(2));
    server.on("POST", "/threads", FakeReply::json(200, test::thread_created("codex-S1")));
    // The replies are handed out in this order: the failure to the first run's append, the two
    // successes to the second run's appends of turn 1 and turn 2.
    server.on("POST", "/threads/codex-S1/append", FakeReply::json(500, {{"detail", "boom"}}));
    server.on("POST", "/threads/codex-S1/append", FakeReply::json(200, appended(2, 4)));
    server.on("POST", "/threads/codex-S1/append", FakeReply::json(200, appended(2, 6)));
    const RunResult failed = save();
    EXPECT_EQ(failed.code, 1);
    // The error ends the command; no report is printed.
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "error: /threads/codex-S1/append returned 500: boom\n");
    const std::uint64_t after_turn0 = meta_line().size() + turn(0).size();
    // Each batch moves the checkpoint as soon as it is confirmed, so the create of turn 0 counts
    // although the run failed later. Were it written only at the end, the next run would try to
    // create the thread again.
    EXPECT_EQ(checkpoint().committed_offset, after_turn0);
    EXPECT_EQ(checkpoint().remote_message_count, 2);
    // The lease goes back after a failure too; otherwise the next save would skip the session
    // until the lease grew stale.
    EXPECT_FALSE(fs::exists(state_path(".lock")));

    const RunResult again = save();
    ASSERT_EQ(again.code, 0) << again.err;
    const auto appends = server.requests_to("POST", "/threads/codex-S1/append");
    ASSERT_EQ(appends.size(), 3u);
    // The key comes from the batch's byte range and the range from the checkpoint, which the
    // failure did not move. That matters when a failed reply hides a write that did happen: the
    // server can tell the repeat from a new batch.
    EXPECT_EQ(appends[0].json()["idempotency_key"], appends[1].json()["idempotency_key"]);
    EXPECT_EQ(appends[0].body, appends[1].body);
    EXPECT_EQ(result_of(again)["action"], "appended");
    // Counts the whole thread: 2 from the first run's create and 2 from each append of this run.
    EXPECT_EQ(result_of(again)["message_count"], 6);
    EXPECT_EQ(checkpoint().committed_offset, read_push_file(rollout).size());
}

// An append answered with an object that says nothing of what was added (a box in between answering
// for the server) confirms nothing: the run fails, the checkpoint stays after the batch before it, and
// the next run sends the same append under the same key, which keeps it once on the server.
TEST_F(CheckpointedPushTest, AnAppendReplyThatSaysNothingLeavesTheCheckpointBeforeIt) {
    write(meta_line() + turn(0) + turn(1));
    const std::uint64_t after_turn0 = meta_line().size() + turn(0).size();
    // The mode is looked at before the count: a reply without append_mode gets the first error
    // even though messages_added is missing as well, and the count is missed only once the mode is
    // right.
    const std::pair<Json, std::string> unconfirmed[] = {
        {Json::object(), "error: thread append response did not ackdiredava checkpointed mode\n"},
        {{{"ok", true}}, "error: thread append response did not ackdiredava checkpointed mode\n"},
        {{{"append_mode", "checkpointed"}}, "error: thread append response is missing messages_added\n"},
    };
    server.on("POST", "/threads", FakeReply::json(200, test::thread_created("codex-S1")));
    for (const auto& [reply, error] : unconfirmed) {
        server.on("POST", "/threads/codex-S1/append", FakeReply::json(200, reply));
    }
    server.on("POST", "/threads/codex-S1/append", FakeReply::json(200, appended(2, 4)));
    // Takes the cases in the order their replies were queued. Each run sends one append and stops
    // there, so run and reply stay in step.
    for (const auto& [reply, error] : unconfirmed) {
        const RunResult run = save();
        EXPECT_EQ(run.code, 1) << reply;
        EXPECT_EQ(run.out, "") << reply;
        EXPECT_EQ(run.err, error);
        // The same position after each failure: no run goes back to the create, and none moves
        // past the append that was not confirmed.
        EXPECT_EQ(checkpoint().committed_offset, after_turn0) << reply;
        EXPECT_EQ(checkpoint().remote_message_count, 2) << reply;
        EXPECT_FALSE(fs::exists(state_path(".lock"))) << reply;
    }
    const RunResult confirmed = save();
    ASSERT_EQ(confirmed.code, 0) << confirmed.err;
    EXPECT_EQ(result_of(confirmed)["action"], "appended");
    EXPECT_EQ(result_of(confirmed)["message_count"], 4);
    EXPECT_EQ(checkpoint().committed_offset, read_push_file(rollout).size());
    const auto appends = server.requests_to("POST", "/threads/codex-S1/append");
    // One append for each unconfirmed reply and one for the run that got its answer.
    ASSERT_EQ(appends.size(), std::size(unconfirmed) + 1);
    for (const auto& append : appends) {
        // Equal bodies mean the key, the expected count and the messages were the same at each
        // attempt, so a server that had stored the first would see mere repeats.
        EXPECT_EQ(append.body, appends.front().body);
    }
    EXPECT_EQ(appends.front().json()["idempotency_key"],
              "codex:checkpoint:S1:" + std::to_string(after_turn0) + "-" + std::to_string(read_push_file(rollout).size()));
    EXPECT_EQ(server.requests_to("POST", "/threads/codex-S1/metadata/merge").size(), 1u) << "merged once confirmed";
}

// What sits between us and the server may answer a create itself: only a JSON object that names the
// thread confirms it. On any other 2xx reply the run fails naming the endpoint, and the checkpoint stays
// where it was (here, none), so the next run sends the very same batch again; a reply naming the thread
// without counts reads as the batch.
TEST_F(CheckpointedPushTest, OnlyACreateReplyNamingTheThreadMovesTheCheckpoint) {
    write(meta_line() + turn(0));
    const std::string kLost = ": the write may not have reached the server\n";
    // From the outside in: no body, a body that is JSON but no object, an object without the
    // thread, and last an object naming another thread. Counts don't make up for a missing name,
    // as the reply with "created" and a message count shows; nor does the status, as both 200 and
    // 201 are refused.
    const std::pair<FakeReply, std::string> unconfirmed[] = {
        {FakeReply::empty(200), "error: /threads returned 200 with an empty body" + kLost},
        {FakeReply::text(200, "null", "application/json"),
         "error: /threads returned 200 with a body that is not a JSON object" + kLost},
        {FakeReply::text(201, R"("text")", "application/json"),
         "error: /threads returned 201 with a body that is not a JSON object" + kLost},
        {FakeReply::json(200, Json::array()),
         "error: /threads returned 200 with a body that is not a JSON object" + kLost},
        {FakeReply::json(200, Json::object()), "error: /threads answered without naming the thread codex-S1" + kLost},
        {FakeReply::json(200, {{"ok", true}}), "error: /threads answered without naming the thread codex-S1" + kLost},
        {FakeReply::json(201, {{"created", true}, {"total_messages", 2}, {"thread", {{"message_count", 2}}}}),
         "error: /threads answered without naming the thread codex-S1" + kLost},
        {FakeReply::json(200, test::thread_created("codex-S2", 2)),
         "error: /threads answered without naming the thread codex-S1" + kLost},
    };
    // Each run ends at its create, so one reply is used up per run and the next loop meets them in
    // the same order.
    for (const auto& [reply, error] : unconfirmed) {
        server.on("POST", "/threads", reply);
    }
    server.on("POST", "/threads", FakeReply::json(200, test::thread_created("codex-S1")));
    for (const auto& [reply, error] : unconfirmed) {
        const RunResult run = save();
        EXPECT_EQ(run.code, 1) << error;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, error);
        // It was the first batch, so there is no earlier position to keep and no file may appear.
        // An empty checkpoint left behind would be a state that the next run reads.
        EXPECT_FALSE(fs::exists(state_path(".json"))) << error;
        EXPECT_FALSE(fs::exists(state_path(".lock"))) << error;
    }
    const RunResult confirmed = save();
    ASSERT_EQ(confirmed.code, 0) << confirmed.err;
    EXPECT_EQ(result_of(confirmed)["action"], "created");
    // The reply carries no counts, so the 2 is the number of messages in the batch that was sent.
    EXPECT_EQ(result_of(confirmed)["message_count"], 2);
    EXPECT_EQ(checkpoint().committed_offset, read_push_file(rollout).size());
    EXPECT_EQ(checkpoint().remote_message_count, 2);
    EXPECT_TRUE(checkpoint().remote_initialized);
    const auto creates = server.requests_to("POST", "/threads");
    // Eight refused replies and the one that was accepted.
    ASSERT_EQ(creates.size(), std::size(unconfirmed) + 1);
    for (const auto& create : creates) {
        EXPECT_EQ(create.body, creates.front().body);
    }
    // A run made of a create alone sends no metadata merge either; in these tests that request
    // follows an append.
    EXPECT_EQ(targets().size(), creates.size()) << "nothing but the creates was sent";
}

TEST_F(CheckpointedPushTest, LeaseInForceSkipsAndAStaleOneIsTakenOver) {
    write(meta_line() + turn(0));
    // No run has made the folder yet, and the lease has to lie in it before the first one starts.
    fs::create_directories(temp.file("config") + "/session-sync/v1");
    // The lease's age is that of the file, not the started_at in its text: with started_at=1 it
    // would be long stale, yet as a file written just now it is in force.
    std::ofstream(state_path(".lock")) << "4242-1 pid=4242 started_at=1\n";
    const RunResult skipped = save();
    // A session that another run is capturing is no failure: the command ends with 0 and gives the
    // reason in its result.
    ASSERT_EQ(skipped.code, 0) << skipped.err;
    EXPECT_EQ(result_of(skipped).dump(),
              R"({"action":"skipped","reason":"capture_in_progress","session_id":"S1","file":"rollout-S1.jsonl"})");
    EXPECT_TRUE(server.requests().empty());
    // A run that skips must leave the holder's lease as it is, or the holder would find it changed
    // and stop.
    EXPECT_EQ(read_push_file(state_path(".lock")), "4242-1 pid=4242 started_at=1\n");

    // The text stays the same and only the date moves past 900 seconds, which is enough to let the
    // next run take the lease.
    fs::last_write_time(state_path(".lock"), std::chrono::file_clock::from_sys(std::chrono::system_clock::now() - 901s));
    server.on("POST", "/threads", FakeReply::json(200, test::thread_created("codex-S1")));
    const RunResult taken = save();
    ASSERT_EQ(taken.code, 0) << taken.err;
    EXPECT_EQ(result_of(taken)["action"], "created");
    EXPECT_FALSE(fs::exists(state_path(".lock")));
}

// A job run of the capture worker meeting the lease of another run waits for it, looking again every
// 2 seconds, and pushes once the holder gives it back or leaves it unrenewed past 900 seconds (taken
// over at the first look after that): 900 seconds of its own wait when the lease is dated up to that
// far ahead of the clock, whose date it does not trust. One dated further ahead is no live holder's,
// and any run takes it at once. Any other run skips the session at once.
TEST_F(CheckpointedPushTest, AJobRunWaitsForTheLeaseOfAnotherRun) {
    const auto start = std::chrono::system_clock::time_point(std::chrono::seconds(1768471200));
    // The sync finds the rollout under the Codex folder; the save is handed it.
    fs::create_directories(temp.file("codex/sessions/2025/01/01"));
    // Set before `lock` is computed, because the rollout's path goes into the digest that names
    // the lease. The file lies where the sync looks for sessions, so save and sync work on the
    // same key.
    rollout = temp.file("codex/sessions/2025/01/01/rollout-2025-01-01T10-00-00-S1.jsonl");
    const std::string lock = state_path(".lock");
    const std::string holder = "4242-1 pid=4242 started_at=1\n";
    // Gives back the lease at the given sleep. `poll` is copied into the inner function because it
    // is a parameter of a call that is over by the time the clock acts; `lock` may be taken by
    // reference, as it lives to the end of the test.
    const auto gone_at = [&](int poll) {
        return [&, poll](int sleeps, auto) {
            if (sleeps == poll) {
                fs::remove(lock);
            }
        };
    };
    const auto never = [](int, auto) {};
    // A holder that is alive: it renews at each sleep until the given one, at which it gives the
    // lease back. The date it writes is the acting clock's, since the run measures the lease's age
    // against that clock and not the real time.
    const auto renewed_until = [&](int poll) {
        return [&, poll](int sleeps, std::chrono::system_clock::time_point now) {
            if (sleeps == poll) {
                fs::remove(lock);
            } else {
                fs::last_write_time(lock, std::chrono::file_clock::from_sys(now));
            }
        };
    };
    // A date so far ahead that no wait measured by it would end.
    const auto year_2100 = std::chrono::system_clock::time_point(std::chrono::seconds(4'102'444'800));
    // The number of looks follows from the 2 seconds between them. After 450 sleeps 900 seconds
    // have gone by, which is not yet past the limit; the 451st makes it 902 and the lease is
    // taken. A lease renewed up to sleep 600 is waited for through 1200 seconds, more than the
    // limit, because each renewal starts the count again. Dates 60 or 900 seconds ahead leave the
    // 451 unchanged, while 2 hours ahead gives 0.
    const struct {
        const char* name;
        // The value "1" is what marks a job run; with "yes" the run skips as though the variable
        // were unset.
        std::optional<std::string> job_run;  // the variable's value; none: unset
        std::string command;
        ActingClock::Act holder_meanwhile;
        int polls;  // the sleeps before the lease is taken; -1: skipped without one
        std::chrono::system_clock::time_point dated;  // the lease file's date when the run starts
    } cases[] = {
        {"given back", "1", "save", gone_at(3), 3, start},
        {"given back to a sync", "1", "sync", gone_at(2), 2, start},
        {"never renewed", "1", "save", never, 451, start},
        {"renewed for 20 minutes", "1", "save", renewed_until(600), 600, start},
        {"no job run", std::nullopt, "save", never, -1, start},
        {"another value", "yes", "sync", never, -1, start},
        {"dated a minute ahead, never renewed", "1", "save", never, 451, start + 60s},
        {"dated 15 minutes ahead, never renewed", "1", "sync", never, 451, start + 900s},
        {"dated 2 hours ahead", "1", "save", never, 0, start + 2h},
        {"dated 2100, no job run", std::nullopt, "save", never, 0, year_2100},
        {"dated 2100, no job run, a sync", std::nullopt, "sync", never, 0, year_2100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the checkpoint of the case before. With it in place the run would find the rollout
        // already pushed and report "unchanged".
        fs::remove_all(temp.file("config"));
        write(meta_line() + turn(0));
        fs::create_directories(temp.file("config") + "/session-sync/v1");
        std::ofstream(lock) << holder;
        // After the writing, which itself sets the date, and to a moment of the acting clock's
        // time.
        fs::last_write_time(lock, std::chrono::file_clock::from_sys(c.dated));
        server.on("POST", "/threads", FakeReply::json(200, test::thread_created("codex-S1")));
        server.on("POST", "/threads/history-sync/completed", FakeReply::json(200, Json::object()));
        // The server is shared by the cases, so each one counts from what was there when it began.
        const std::size_t sent = server.requests_to("POST", "/threads").size();
        ActingClock acting(start, c.holder_meanwhile);
        // Points at this round's clock, which lives until the round ends; the next round sets its
        // own before it runs anything.
        clock = &acting;
        env.clear();
        if (c.job_run) {
            env["TOLV_SESSION_CAPTURE_JOB_RUN"] = *c.job_run;
        }
        // The sync is given no file and finds the session through CODEX_HOME. The lease is met the
        // same way in both commands.
        const RunResult done = c.command == "save" ? save()
                                                   : run({"threads", "sync", "--from", "codex", "--checkpointed",
                                                          "--apply", "--all-projects", "--json"});
        ASSERT_EQ(done.code, 0) << done.err;
        const Json result = result_of(done);
        // Skipping means not even one sleep, no request, and the holder's text still in the file.
        if (c.polls < 0) {
            EXPECT_EQ(result["action"], "skipped") << done.out;
            EXPECT_EQ(result["reason"], "capture_in_progress");
            EXPECT_TRUE(acting.sleeps().empty());
            EXPECT_EQ(server.requests_to("POST", "/threads").size(), sent);
            EXPECT_EQ(read_push_file(lock), holder);
            continue;
        }
        ASSERT_EQ(result["action"], "created") << done.out;
        EXPECT_EQ(result["message_count"], 2);
        // Compares the number of sleeps and the length of each in one go; for 0 it expects an
        // empty list, so the lease was taken at the first look.
        EXPECT_EQ(acting.sleeps(), std::vector<std::chrono::milliseconds>(c.polls, 2000ms));
        // However long the wait, the session goes up once.
        EXPECT_EQ(server.requests_to("POST", "/threads").size(), sent + 1);
        EXPECT_EQ(checkpoint().committed_offset, read_push_file(rollout).size());
        EXPECT_FALSE(fs::exists(lock));
    }
}

// The lease is checked again after a batch is answered and before its result is recorded. The
// create goes out under a lease that changes hands on the way, so the run may neither write the
// checkpoint nor send the append.
TEST_F(CheckpointedPushTest, LeaseRewrittenByAnotherHolderStopsThePush) {
    write(meta_line() + turn(0) + turn(1));
    server.on("POST", "/threads", FakeReply::json(200, test::thread_created("codex-S1")));
    server.on("POST", "/threads/codex-S1/append", FakeReply::json(200, appended(2, 4)));
    const std::string lock = state_path(".lock");
    auto hooked = std::make_shared<HookedTransport>(server.transport(), [&](int n) {
        // Acts before the first request is sent, when the run already holds its lease, and puts
        // another holder's text in the same file.
        if (n == 0) {
            std::ofstream(lock, std::ios::binary | std::ios::trunc) << "9999-9 pid=9999 started_at=1\n";
        }
    });
    const RunResult lost = save({}, hooked);
    EXPECT_EQ(lost.code, 1);
    EXPECT_EQ(lost.err, "error: session checkpoint worker no longer owns its lease\n");
    // The batch under way is finished, and turn 1 is left to the new holder.
    EXPECT_EQ(targets(), (std::vector<std::string>{"POST /threads"}));
    // Writing it could overwrite a position that the new holder has recorded in the meantime.
    EXPECT_FALSE(fs::exists(state_path(".json")));
    EXPECT_EQ(read_push_file(lock), "9999-9 pid=9999 started_at=1\n");  // the new holder's file stays
}

// Two refusals of an append tell the run that its checkpoint no longer fits the server: the thread
// is gone, or the server holds another count. In both cases the run starts again from the top of
// the file and ends well, naming the reason in its result.
TEST_F(CheckpointedPushTest, ServerDemandedReplayStartsOverOnce) {
    struct Case {
        FakeReply refusal;
        std::string reason;
    };
    const Case cases[] = {
        {FakeReply::json(404, {{"detail", "no thread"}}), "remote_thread_missing"},
        {FakeReply::json(409, {{"detail", "stale"}, {"error_code", "checkpoint_conflict"}}), "remote_checkpoint_conflict"},
    };
    for (const Case& c : cases) {
        // A server for each case, so the list of requests starts empty and can be compared whole.
        FakeServer local;
        local.allow_unused_replies();
        fs::remove_all(temp.file("config"));
        write(meta_line() + turn(0));
        local.on("POST", "/threads", FakeReply::json(200, test::thread_created("codex-S1")));
        local.on("POST", "/threads/codex-S1/append", c.refusal);
        local.on("POST", "/threads/codex-S1/metadata/merge", FakeReply::json(200, Json::object()));
        // Not run(), which is tied to the fixture's server. The batch size of 4 lets the replay of
        // both turns fit into a single create, so the expected requests are just three.
        auto run_local = [&] {
            test::LineOptions options;
            options.env["TOLV_API_URL"] = local.base_url();
            options.env["TOLV_API_KEY"] = "sk-test";
            options.env["TOLV_CLI_CONFIG_DIR"] = temp.file("config");
            options.transport = local.transport();
            return test::run_line({"threads", "save", "--from", "codex", "--checkpointed", "--session-file", rollout,
                                   "--session-id", "S1", "-p", temp.file("app"), "--checkpoint-batch-size", "4",
                                   "--json"},
                                  options);
        };
        // Creates the thread from turn 0 and leaves the checkpoint that the next run will try to
        // continue from.
        ASSERT_EQ(run_local().code, 0);
        write(turn(1), true);
        const RunResult replayed = run_local();
        ASSERT_EQ(replayed.code, 0) << replayed.err;
        const Json result = result_of(replayed);
        EXPECT_EQ(result["checkpoint_reset_reason"], c.reason);
        EXPECT_EQ(result["action"], "created");
        EXPECT_EQ(result["message_count"], 4);  // counted from nothing again
        std::vector<std::string> paths;
        for (const auto& request : local.requests()) {
            paths.push_back(request.path);
        }
        // The first create, the append of turn 1 that is refused, and the create that replays the
        // file.
        EXPECT_EQ(paths, (std::vector<std::string>{"/threads", "/threads/codex-S1/append", "/threads"}));
        const Json recreate = local.requests().back().json();
        // All four messages, from question 0 on, and not just the two the refused append carried.
        EXPECT_EQ(recreate["messages"].size(), 4u);
        EXPECT_EQ(recreate["messages"][0]["content"], "question 0");
    }
}

// A server that refuses again after the replay would otherwise send the run round for ever, so one
// push replays a session once at most.
TEST_F(CheckpointedPushTest, SecondReplayDemandInOnePushFails) {
    write(meta_line() + turn(0) + turn(1));
    server.on("POST", "/threads", FakeReply::json(200, test::thread_created("codex-S1")));
    server.on("POST", "/threads/codex-S1/append", FakeReply::json(200, appended(2, 4)));
    // Queued after the success for the first run's append, this refusal answers both appends of
    // the second run: the one for turn 2, and after the replay the one for turn 1.
    server.on("POST", "/threads/codex-S1/append", FakeReply::json(404, {{"detail", "gone"}}));
    ASSERT_EQ(save().code, 0);
    write(turn(2), true);
    const RunResult failed = save();
    // The second demand ends the command as an error, without a report, although the replay's
    // create had succeeded.
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "error: the server demanded a second full replay of session S1 (remote_thread_missing) in "
                          "one push; stopping\n");
    // Replayed once: created again from the start, then the next batch met the same refusal.
    EXPECT_EQ(targets(), (std::vector<std::string>{"POST /threads", "POST /threads/codex-S1/append",
                                                   "POST /threads/codex-S1/metadata/merge",
                                                   "POST /threads/codex-S1/append", "POST /threads",
                                                   "POST /threads/codex-S1/append"}));
}

// Counts in a reply are added to the run's own, so a reply can push the sum past what 64 bits
// hold. Signed overflow is undefined in C++, so the sum has to stop at the largest value.
TEST_F(CheckpointedPushTest, HugeCountsFromTheServerStayInRange) {
    write(meta_line() + turn(0) + turn(1));
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    server.on("POST", "/threads", FakeReply::json(200, test::thread_created("codex-S1")));
    server.on("POST", "/threads/codex-S1/append",
              FakeReply::json(200, {{"messages_added", kMax}, {"total_messages", kMax}, {"append_mode", "checkpointed"}}));
    const RunResult run = save();
    ASSERT_EQ(run.code, 0) << run.err;
    // Two messages created, then a reply claiming the whole range: the sum stops at its end.
    EXPECT_EQ(result_of(run)["messages_added"], kMax);
    EXPECT_EQ(result_of(run)["message_count"], kMax);
}

// A 409 to the create means the thread exists, though this machine has no checkpoint for it. The
// run asks for the thread, sees how its messages were saved, and appends the batch instead.
// Messages without ids can't be matched by id, so the batch goes without ids too and the server
// compares content.
TEST_F(CheckpointedPushTest, AFirstBatchMeetingAnOlderThreadIsAppendedToIt) {
    write(meta_line() + turn(0));
    server.on("POST", "/threads", FakeReply::json(409, {{"detail", "exists"}}));
    // Saved earlier without message ids: the server can only de-duplicate by content.
    server.on("GET", "/threads/codex-S1",
              FakeReply::json(200, {{"thread", {{"space_id", "s"}}},
                                    {"messages", Json::array({{{"role", "user"}, {"content", "question 0"}}})}}));
    // Of the two messages sent, "question 0" is there already, so 1 is added and the total is 2.
    // The reply needs no append_mode here, as this append does not ask for the checkpointed one.
    server.on("POST", "/threads/codex-S1/append", FakeReply::json(200, {{"messages_added", 1}, {"total_messages", 2}}));
    const RunResult run = save();
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(targets(), (std::vector<std::string>{"POST /threads", "GET /threads/codex-S1",
                                                   "POST /threads/codex-S1/append",
                                                   "POST /threads/codex-S1/metadata/merge"}));
    const Json append = server.requests_to("POST", "/threads/codex-S1/append").at(0).json();
    std::vector<std::string> keys;
    for (const auto& [name, value] : append.items()) {
        keys.push_back(name);
    }
    // No key and no expected count: both belong to a checkpointed append, and the position here
    // says nothing of what the older thread holds.
    EXPECT_EQ(keys, (std::vector<std::string>{"messages", "deduplicate"}));
    ASSERT_EQ(append["messages"].size(), 2u);
    // An id on a message would set it apart from the stored one that has none, and the question
    // would be kept twice.
    for (const Json& message : append["messages"]) {
        EXPECT_FALSE(message.contains("metadata") && message["metadata"].contains("external_id")) << message.dump();
    }
    const Json result = result_of(run);
    // The run's first batch, yet "appended", because the thread was there before. The count of 2
    // is the server's total and not the sum of what this run sent.
    EXPECT_EQ(result["action"], "appended");
    EXPECT_EQ(result["messages_added"], 1);
    EXPECT_EQ(result["message_count"], 2);
    // The whole file went up, so the marks of the replay are cleared again.
    EXPECT_FALSE(checkpoint().content_dedup_migration);
    EXPECT_FALSE(checkpoint().replaying_history);
    EXPECT_TRUE(checkpoint().remote_initialized);

    // When the append fails too, both failures are named.
    fs::remove_all(temp.file("config"));
    server.on("POST", "/threads", FakeReply::json(409, {{"detail", "exists"}}));
    server.on("GET", "/threads/codex-S1", FakeReply::json(500, {{"detail", "lookup down"}}));
    server.on("POST", "/threads/codex-S1/append", FakeReply::json(500, {{"detail", "boom"}}));
    const RunResult failed = save();
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.err, "error: /threads returned 409: exists, and appending to it failed: /threads/codex-S1/append "
                          "returned 500: boom: /threads/codex-S1/append returned 500: boom\n");
    // Without an answer from the lookup the batch keeps its ids and its key.
    EXPECT_TRUE(server.requests_to("POST", "/threads/codex-S1/append").back().json().contains("idempotency_key"));
    // Neither the create nor the append was confirmed, so there is no position to record.
    EXPECT_FALSE(fs::exists(state_path(".json")));
}

TEST_F(CheckpointedPushTest, IncompatibleCheckpointStartsAfresh) {
    write(meta_line() + turn(0));
    fs::create_directories(temp.file("config") + "/session-sync/v1");
    SessionCheckpoint old = new_session_checkpoint(key(), 1);  // an older reader's position
    // Stored under the very key the run will look up, so the parser version is what makes it
    // unusable and not a different session or file.
    std::ofstream(state_path(".json")) << serialize_session_checkpoint(old);
    server.on("POST", "/threads", FakeReply::json(200, test::thread_created("codex-S1")));
    const RunResult run = save();
    ASSERT_EQ(run.code, 0) << run.err;
    // An unusable checkpoint is no error: the run says why it started from the beginning and
    // replaces the file with one of the present version.
    EXPECT_EQ(result_of(run)["checkpoint_reset_reason"], "checkpoint_incompatible");
    EXPECT_EQ(checkpoint().parser_version, 2u);
}

// A sync covers many sessions, so a failed one becomes an entry in the report, which is still
// printed; a save in the same position prints nothing but its error. The exit code is 1 in both.
TEST_F(CheckpointedPushTest, SyncPushesWithHistoryMetadataAndReportsAFailureAsItsResult) {
    fs::create_directories(temp.file("codex/sessions/2025/01/01"));
    // Laid out by date under the Codex folder, as the sync is given no path and has to find the
    // file.
    rollout = temp.file("codex/sessions/2025/01/01/rollout-2025-01-01T10-00-00-S1.jsonl");
    write(meta_line() + turn(0));
    server.on("POST", "/threads", FakeReply::json(500, {{"detail", "down"}}));
    server.on("POST", "/threads/history-sync/completed", FakeReply::json(200, Json::object()));
    const RunResult failed =
        run({"threads", "sync", "--from", "codex", "--checkpointed", "--apply", "--all-projects", "--json"});
    EXPECT_EQ(failed.code, 1);
    const Json report = Json::parse(failed.out);
    ASSERT_EQ(report["results"].size(), 1u) << failed.out;
    // The entry gives the file's full path, where a save's result has just its name.
    EXPECT_EQ(report["results"][0].dump(), R"({"action":"failed","session_id":"S1","file":")" + rollout +
                                                R"(","error":"/threads returned 500: down"})");
    const Json create = server.requests_to("POST", "/threads").at(0).json();
    // The metadata tells a thread that came from a sync of the history; it is sent with the
    // create, so it can be read from the request although the server refused it.
    EXPECT_EQ(create["metadata"]["sync_reason"], "history_sync");
}

// With the server down, the session's error keeps its cause, as the error that ends a command does.
TEST_F(CheckpointedPushTest, ASyncedSessionsErrorKeepsItsCause) {
    fs::create_directories(temp.file("codex/sessions/2025/01/01"));
    rollout = temp.file("codex/sessions/2025/01/01/rollout-2025-01-01T10-00-00-S1.jsonl");
    write(meta_line() + turn(0));
    // The run finds a server that takes no connection, so there is no status and no body to build
    // the error from, only the cause the transport reports.
    server.refuse_new_connections();
    // Uses the real curl transport, so that the error is one of an actual connection.
    const RunResult failed =
        run({"threads", "sync", "--from", "codex", "--checkpointed", "--apply", "--all-projects", "--json"},
            std::make_shared<http::CurlTransport>(http::ProxySettings{}));
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.err, "error: thread sync incomplete: 1 session(s) failed\n");
    const Json report = Json::parse(failed.out);
    ASSERT_EQ(report["results"].size(), 1u) << failed.out;
    // The whole text has to match, so the cause must be there and nothing may follow it.
    EXPECT_TRUE(std::regex_match(report["results"][0]["error"].get<std::string>(),
                                 std::regex(server.refused_request_pattern("/threads"))))
        << failed.out;
}

// The newest Codex's ordinary session ("thread_source":"cli") is pushed to its end in batches.
TEST_F(CheckpointedPushTest, Codex146SessionIsPushedWhole) {
    using namespace sessions::codex_test;
    // A sample file takes the place of the lines built above, so the expected values below come
    // from its content.
    write(sessions::read_session_fixture(std::string(kCodex146Sample)));
    const std::string thread = "codex-" + std::string(kCodex146SessionId);
    server.on("POST", "/threads", FakeReply::json(200, test::thread_created(thread)));
    // Three messages at two a batch: the create takes 2, the append the last 1, which makes the
    // total 3.
    server.on("POST", "/threads/" + thread + "/append", FakeReply::json(200, appended(1, 3)));
    server.on("POST", "/threads/" + thread + "/metadata/merge", FakeReply::json(200, Json::object()));
    // Not save(), which passes S1 as the session's id.
    const RunResult run_result = run({"threads", "save", "--from", "codex", "--checkpointed", "--session-file", rollout,
                                      "--session-id", std::string(kCodex146SessionId), "-p", temp.file("app"),
                                      "--checkpoint-batch-size", "2", "--json"});
    ASSERT_EQ(run_result.code, 0) << run_result.err;
    const Json result = result_of(run_result);
    EXPECT_EQ(result["action"], "created");
    EXPECT_EQ(result["thread_id"], thread);
    EXPECT_EQ(result["messages_added"], 3);
    // The offset is the end of the file and not that of the last message, so records without a
    // message are passed too and won't be read again.
    EXPECT_EQ(result["checkpoint_offset"], read_push_file(rollout).size());
    EXPECT_EQ(targets(), (std::vector<std::string>{"POST /threads", "POST /threads/" + thread + "/append",
                                                   "POST /threads/" + thread + "/metadata/merge"}));
    const Json create = server.requests_to("POST", "/threads").at(0).json();
    EXPECT_EQ(create["title"], "List the files");
    EXPECT_EQ(create["messages"][1]["content"], "Found 2 files.");
}

// The messages are written into each body as it goes out: what is sent is still the compact text of
// the body, byte for byte, with their ids and without (after a file that is read again from its start,
// and for a thread saved earlier without ids). A message sent without its id keeps the rest of its
// metadata, the last member taking the id's place.
TEST_F(CheckpointedPushTest, EachBodyGoesUpAsItsCompactText) {
    // The message holds quotes, a line break and a tab, which have to be escaped the same way in
    // the body as in a plain dump. The image gives the message an extra member in its metadata, so
    // there is something to keep when the id is taken out.
    const std::string image = push_record({{"timestamp", "2025-01-01T10:00:03Z"},
                                           {"type", "event_msg"},
                                           {"payload",
                                            {{"type", "user_message"},
                                             {"message", "see \"this\"\n\ttoo"},
                                             {"images", Json::array({"DATA:image/png;base64,AAAA"})}}}});
    write(meta_line() + turn(0) + image);
    // Turned on before the third save. The handler looks at it at each request, so one handler
    // plays the server both before and after the thread exists.
    bool thread_exists = false;
    server.on_each("POST", "/threads", [&](const test::RecordedRequest&) {
        return thread_exists ? FakeReply::json(409, {{"detail", "exists"}})
                             : FakeReply::json(200, test::thread_created("codex-S1"));
    });
    server.on_each("POST", "/threads/codex-S1/append",
                   [](const test::RecordedRequest&) { return FakeReply::json(200, appended(1, 3)); });
    // The stored message has no id, which makes the third save send its messages without theirs.
    server.on_each("GET", "/threads/codex-S1", [](const test::RecordedRequest&) {
        return FakeReply::json(200, {{"messages", Json::array({{{"role", "user"}, {"content", "question 0"}}})}});
    });
    ASSERT_EQ(save().code, 0);
    // Another session_meta line: the file is read again from its start.
    write(push_record({{"timestamp", "2025-01-01T10:00:00Z"},
                       {"type", "session_meta"},
                       {"payload", {{"id", "S1"}, {"cwd", "/w/moved"}}}}) +
          turn(0) + image);
    // The second save, whose meta line differs in its cwd. It sends both batches as appends to the
    // thread it already knows.
    ASSERT_EQ(save().code, 0);
    // With the checkpoint gone and the thread existing, the third save starts with a create, gets
    // the 409 and appends from the beginning.
    fs::remove_all(temp.file("config"));
    thread_exists = true;
    ASSERT_EQ(save().code, 0);

    const auto appends = server.requests_to("POST", "/threads/codex-S1/append");
    // One from the first save, whose first batch was its create, and two from each of the others,
    // whose first batch was appended as well.
    ASSERT_EQ(appends.size(), 5u);
    const auto image_metadata_keys = [](const test::RecordedRequest& request) {
        const Json body = request.json();
        std::vector<std::string> keys;
        for (const auto& [name, value] : body["messages"].back()["metadata"].items()) {
            keys.push_back(name);
        }
        return keys;
    };
    using Keys = std::vector<std::string>;
    EXPECT_EQ(image_metadata_keys(appends[0]), (Keys{"external_id", "source_record_ordinal", "attachments"}));
    // The last append of the second save and that of the third: the batches that hold the image,
    // sent without ids.
    for (const std::size_t stripped : {std::size_t{2}, std::size_t{4}}) {
        // The first append has external_id, source_record_ordinal and attachments, in that order.
        // Taking out external_id moves the last member, attachments, to the front, and
        // source_record_ordinal stays second.
        EXPECT_EQ(image_metadata_keys(appends[stripped]), (Keys{"attachments", "source_record_ordinal"})) << stripped;
        EXPECT_FALSE(appends[stripped].json().contains("idempotency_key")) << stripped;
    }
    // The image itself does not go up in the payload: a digest of its whole data URL stands for
    // it. The media type is read although the URL's scheme is in capitals.
    const Json payload = appends[0].json()["messages"][0]["metadata"]["attachments"][0]["provider_payload"];
    EXPECT_EQ(payload, (Json{{"type", "input_image"},
                             {"inline_image_sha256", sessions::codex_sha256_hex("DATA:image/png;base64,AAAA")},
                             {"media_type", "image/png"}}));
    for (const test::RecordedRequest& request : server.requests()) {
        if (request.method == "POST") {
            // Parsing the body and dumping it again with no indent must give the same bytes. A
            // space too many, another escape or a member out of place in the streamed text would
            // show here. Only POST requests carry a body to compare.
            EXPECT_EQ(request.body, request.json().dump(-1, ' ', false, Json::error_handler_t::replace))
                << request.path;
        }
    }
}

TEST_F(CheckpointedPushTest, BatchSizeZeroIsRefusedBeforeAnythingHappens) {
    write(meta_line() + turn(0));
    const RunResult run = save({"--checkpoint-batch-size", "0"});
    EXPECT_NE(run.code, 0);
    EXPECT_TRUE(server.requests().empty());
    // Not even the config folder is there, so the refusal comes before a lease is taken or a state
    // read.
    EXPECT_FALSE(fs::exists(temp.file("config")));
}

// What a checkpointed sync of three new sessions lists, as the built program runs it (each folder it
// lists and how many entries it read there, told by the tests' preload library), in a home whose
// checkpoint folder holds no other checkpoint and in one that holds 10,000 of sessions captured
// before: the same, so that a sync costs what its own sessions cost, whatever the home's past left.
TEST(CheckpointFolderCostTest, ASyncListsTheSameHoweverManyCheckpointsLieBeside) {
    constexpr int kSessions = 3;
    // Runs the sync once in a home of its own and returns what it listed. Nothing is shared
    // between two calls but the number of sessions, so a difference in the result comes from
    // `others`.
    const auto listings_with = [](int others) {
        test::TempDir temp;
        FakeServer server;
        const auto answer = [](const test::RecordedRequest&) { return FakeReply::json(200, Json::object()); };
        // Three threads are created through one path, and a create counts only if the reply names
        // its thread, so the answer takes the name from the request.
        server.on_each("POST", "/threads", [](const test::RecordedRequest& request) {
            return FakeReply::json(200, test::thread_created(request.json()["thread_id"].get<std::string>()));
        });
        server.on_each("POST", "/threads/history-sync/completed", answer);
        const std::string day = temp.file("codex/sessions/2025/01/01");
        fs::create_directories(day);
        fs::create_directories(temp.file("app"));
        for (int session = 1; session <= kSessions; ++session) {
            const std::string id = "S" + std::to_string(session);
            server.on_each("POST", "/threads/codex-" + id + "/metadata/merge", answer);
            std::ofstream(day + "/rollout-2025-01-01T10-00-0" + std::to_string(session) + "-" + id + ".jsonl")
                << push_record({{"timestamp", "2025-01-01T10:00:00Z"},
                                {"type", "session_meta"},
                                {"payload", {{"id", id}, {"cwd", temp.file("app")}}}})
                << turn(session);
        }
        const std::string checkpoints = temp.file("config/session-sync/v1");
        fs::create_directories(checkpoints);
        // Named by a 64-digit digest with the extension .json, as checkpoints are, so that a
        // listing of the folder would count them like real ones.
        for (int other = 0; other < others; ++other) {
            std::ofstream(checkpoints + "/" + sha256_hex(std::to_string(other)) + ".json") << "{}";
        }
        test::RunOptions options;
        // Assigned first, because it replaces the whole environment; the entries below are added
        // to it.
        options.env = test::preload_shim_env();
        options.env["HOME"] = temp.path();
        options.env["CODEX_HOME"] = temp.file("codex");
        options.env["TOLV_CLI_CONFIG_DIR"] = temp.file("config");
        options.env["TOLV_API_URL"] = server.base_url();
        options.env["TOLV_API_KEY"] = "sk-many";
        options.env["PRELOAD_SHIM_LISTINGS"] = temp.file("listings");
        // Runs the built program as a process, since a preload library takes effect when a program
        // is loaded and could not watch a run inside the test.
        const RunResult run = test::run_tolv(
            {"--json", "threads", "sync", "--from", "codex", "--apply", "--checkpointed", "--all-projects"}, options);
        EXPECT_EQ(run.code, 0) << run.err;
        const Json results = Json::parse(run.out)["results"];
        EXPECT_EQ(results.size(), static_cast<std::size_t>(kSessions)) << run.out;
        // Makes sure that the work was done in both homes; a sync that skipped its sessions would
        // list less and make the comparison mean little.
        for (const Json& result : results) {
            EXPECT_EQ(result["action"], "created") << run.out;
        }
        std::vector<std::string> listings;
        std::istringstream lines(read_push_file(temp.file("listings")));
        for (std::string line; std::getline(lines, line);) {
            // Each call has its own temporary folder, so its path is replaced by one name;
            // otherwise no two runs could compare equal.
            listings.push_back(line.starts_with(temp.path()) ? "<home>" + line.substr(temp.path().size()) : line);
        }
        return listings;
    };
    const std::vector<std::string> alone = listings_with(0);
    // Guards the comparison below: had the library not been loaded, both lists would be empty and
    // therefore equal.
    EXPECT_FALSE(alone.empty()) << "the preload library told of no listing";
    // Compares folders, numbers of entries and order. One listing of the checkpoint folder would
    // show 10,000 more entries here than in the first home.
    EXPECT_EQ(listings_with(10'000), alone);
}

// An honest server's 204 to a create names no thread and no count: the checkpoint stays where it was
// (here, none) and the run fails with the server's own answer, not as a write that may have been lost.
TEST_F(CheckpointedPushTest, A204CreateReplyMovesNoCheckpoint) {
    write(meta_line() + turn(0));
    server.on("POST", "/threads", FakeReply::empty(204));
    const RunResult run = save();
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    // Worded differently from the 200 with an empty body, which warns that the write may not have
    // arrived: a 204 has no content by definition, so its missing body is no sign of a lost reply.
    EXPECT_EQ(run.err, "error: /threads returned 204 with no content where its result was expected\n");
    EXPECT_FALSE(fs::exists(state_path(".json")));
    EXPECT_FALSE(fs::exists(state_path(".lock")));
    EXPECT_EQ(targets().size(), 1u) << "nothing but the create was sent";
}

}  // namespace
}  // namespace tolv
