// `import` in process against the fake memory server: the body, the job followed on a manual clock
// (paced and bounded without waiting), how the job's end is printed, and which files go to the bulk
// conversation import instead.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/http/http_transport.h"
#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"
#include "support/included_parts.h"
#include "support/manual_clock.h"
#include "support/memory_file_system.h"

namespace tolv {
namespace {

using namespace std::chrono_literals;
using test::FakeReply;
using test::FakeServer;
using test::RunResult;

using test::kAllIncluded;

// The reply that makes the command follow a job: a string job_id together with the status
// "processing".
const Json kStarted = {{"job_id", "j1"}, {"status", "processing"}};
const char* const kJobPath = "/data/import/status/j1";

// The fake server's transport on a manual clock: notes when each request was sent and lets each take
// `latency` of the clock's time.
class TimedTransport final : public http::HttpTransport {
public:
    // The clock is held by reference and must outlive the transport; run_import declares it first
    // for that reason.
    TimedTransport(std::shared_ptr<http::HttpTransport> inner, test::ManualClock& clock,
                   std::chrono::milliseconds latency)
        : m_inner(std::move(inner)), m_clock(clock), m_latency(latency) {}

    http::HttpReply send(const http::HttpRequest& request) override {
        // The time is noted before the clock moves, so it marks the start of the request and not
        // its end.
        sent_at.push_back(m_clock.steady_now());
        m_clock.advance(m_latency);
        return m_inner->send(request);
    }
    // Does the same as send, so a streamed request is timed too.
    http::HttpReply send_streamed(const http::HttpRequest& request, const http::StreamCallbacks& callbacks) override {
        sent_at.push_back(m_clock.steady_now());
        m_clock.advance(m_latency);
        return m_inner->send_streamed(request, callbacks);
    }

    // Read by run_import once the command has ended.
    std::vector<std::chrono::steady_clock::time_point> sent_at;

private:
    std::shared_ptr<http::HttpTransport> m_inner;
    test::ManualClock& m_clock;
    std::chrono::milliseconds m_latency;
};

// What a run leaves behind, copied out because the clock and the transport end with run_import.
struct ImportRun {
    RunResult result;
    std::vector<std::chrono::milliseconds> sleeps;
    std::vector<std::chrono::steady_clock::time_point> sent_at;
};

// What a test may change about a run. By default requests take no time, the disk is real and the
// user's folder is /work.
struct ImportSetup {
    std::chrono::milliseconds latency{0};
    test::MemoryFileSystem* fs = nullptr;  // none: the disk
    std::map<std::string, std::string> env = {{"TOLV_CLI_ORIGINAL_CWD", "/work"}};
};

// Runs one command line against the server with every wait on the manual clock, so hours pass at
// once. A relative path is resolved against the folder in the setup's environment.
ImportRun run_import(FakeServer& server, const std::vector<std::string>& args, const ImportSetup& setup = {}) {
    test::ManualClock clock;
    auto transport = std::make_shared<TimedTransport>(server.transport(), clock, setup.latency);
    test::LineOptions options;
    options.env = setup.env;
    // Set after the environment is copied, so the run reaches the fake server whatever the setup
    // holds.
    options.env["TOLV_API_URL"] = server.base_url();
    options.transport = transport;
    options.clock = &clock;
    options.fs = setup.fs;
    ImportRun run;
    run.result = test::run_line(args, options);
    // Taken after the run, since both lists fill up while it goes on.
    run.sleeps = clock.sleeps();
    run.sent_at = transport->sent_at;
    return run;
}

// Comparing this whole list checks the number and order of requests as well as their targets, with
// any percent-encoding still in place.
std::vector<std::string> methods_and_targets(const FakeServer& server) {
    std::vector<std::string> seen;
    for (const auto& request : server.requests()) {
        seen.push_back(request.method + " " + request.target);
    }
    return seen;
}

TEST(ImportTest, FollowsTheJobFromTheWorkingFolderToItsCounts) {
    // Run where the test runs, as a user would in their folder: the relative path is made absolute
    // against it for the server on this machine.
    const std::string folder = std::filesystem::current_path().string();
    // The test relies on the file being absent: a path that is not on this machine goes to the
    // server's data import.
    ASSERT_FALSE(std::filesystem::exists(folder + "/backup.zip"));
    FakeServer server;
    server.on("POST", "/data/import", FakeReply::json(200, kStarted));
    // Replies for one path are given in the order they are set up: still processing first, then
    // completed. In the second, counts is null, so the printed counts come from result.counts.
    server.on("GET", kJobPath, FakeReply::json(200, {{"status", "processing"}}));
    server.on("GET", kJobPath,
              FakeReply::json(200, {{"status", "completed"}, {"counts", nullptr},
                                    {"result", {{"counts", {{"memories", 2}}}}}}));
    ImportSetup setup;
    // With this value the path is resolved against the process's own current folder, not against
    // /work as in the other tests.
    setup.env = {{"TOLV_CLI_ORIGINAL_CWD", "\x01unset"}};
    const ImportRun run = run_import(server, {"import", "backup.zip"}, setup);
    ASSERT_EQ(run.result.code, 0) << run.result.err;
    EXPECT_EQ(run.result.out, "Imported: " + folder + "/backup.zip\n{\n  \"memories\": 2\n}\n");
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(methods_and_targets(server),
              (std::vector<std::string>{"POST /data/import", std::string("GET ") + kJobPath,
                                        std::string("GET ") + kJobPath}));
    EXPECT_EQ(server.requests()[0].body,
              R"({"import_path":")" + folder + R"(/backup.zip","mode":"merge",)" + kAllIncluded + "}");
    EXPECT_EQ(server.requests()[1].raw_query, "");
    // There is a wait before each status request, the first included: two requests, two waits of
    // 750 ms. Checking sent_at as well shows that the waits fall between the requests.
    EXPECT_EQ(run.sleeps, (std::vector<std::chrono::milliseconds>{750ms, 750ms}));
    ASSERT_EQ(run.sent_at.size(), 3u);
    EXPECT_GE(run.sent_at[1] - run.sent_at[0], 750ms);
    EXPECT_GE(run.sent_at[2] - run.sent_at[1], 750ms);
}

TEST(ImportTest, ModeAndExclusionsGoIntoTheBody) {
    FakeServer server;
    // A reply without a job ends the command at once, so no wait is expected below.
    server.on("POST", "/data/import", FakeReply::json(200, Json::object()));
    const ImportRun run = run_import(server, {"import", "/b", "--mode", "skip", "--no-memories", "--no-source-files"});
    ASSERT_EQ(run.result.code, 0) << run.result.err;
    std::string included = kAllIncluded;
    // Turns two members of the all-included text from true to false and leaves their order alone.
    // If a key were not in that text, find would return npos and replace would throw.
    for (const std::string key : {"include_memories", "include_source_files"}) {
        const std::string on = "\"" + key + "\":true";
        included.replace(included.find(on), on.size(), "\"" + key + "\":false");
    }
    EXPECT_EQ(server.only_request().body, R"({"import_path":"/b","mode":"skip",)" + included + "}");
    EXPECT_EQ(run.result.out, "Imported: /b\n");
    EXPECT_TRUE(run.sleeps.empty());
}

TEST(ImportTest, AFailedJobEndsTheCommand) {
    struct Case {
        Json status;
        std::string reason;
    };
    // A string in "error" comes first, even an empty one, which gives an empty reason. An "error"
    // that is not a string, like 5, is passed over for "message". With neither, the reason is
    // "import failed", so the line reads "import failed: import failed".
    const std::vector<Case> cases = {
        {{{"status", "error"}, {"message", "bad zip"}}, "bad zip"},
        {{{"status", "error"}, {"error", "no space"}, {"message", "bad zip"}}, "no space"},
        {{{"status", "error"}, {"error", 5}, {"message", "bad zip"}}, "bad zip"},
        {{{"status", "error"}}, "import failed"},
        {{{"status", "error"}, {"error", ""}}, ""},
    };
    // --json changes nothing here: the failure goes to standard error as plain text and standard
    // output stays empty.
    for (const bool json : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.status.dump() + (json ? " --json" : ""));
            FakeServer server;
            server.on("POST", "/data/import", FakeReply::json(200, kStarted));
            server.on("GET", kJobPath, FakeReply::json(200, c.status));
            std::vector<std::string> args = {"import", "/b.zip"};
            if (json) {
                args.push_back("--json");
            }
            const ImportRun run = run_import(server, args);
            EXPECT_EQ(run.result.code, 1);
            EXPECT_EQ(run.result.out, "");
            EXPECT_EQ(run.result.err, "error: import failed: " + c.reason + "\n");
        }
    }
}

TEST(ImportTest, GivesUpAfterTwoHoursWithoutAnEnd) {
    // Each status request takes ten minutes of the clock; statuses that are no end, and a reply without
    // one (a 204 included), keep the loop going.
    FakeServer server;
    // The status is matched with letter case, so "Completed" is not the end. The first three
    // status replies are each used once and the last, an empty object, answers the remaining nine
    // of the twelve requests.
    server.on("POST", "/data/import", FakeReply::json(200, kStarted));
    server.on("GET", kJobPath, FakeReply::json(200, {{"status", "Completed"}}));
    server.on("GET", kJobPath, FakeReply::json(200, {{"status", 1}}));
    server.on("GET", kJobPath, FakeReply::empty(204));
    server.on("GET", kJobPath, FakeReply::json(200, Json::object()));
    ImportSetup setup;
    // The POST takes ten minutes as well, but they do not count towards the limit. If they did,
    // the eleventh status request would already bring 7208.25 s, past the 7200, and there would be
    // 11 requests instead of 12.
    setup.latency = 10min;
    const ImportRun run = run_import(server, {"import", "/b.zip"}, setup);
    EXPECT_EQ(run.result.code, 1);
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.result.err, "error: import did not finish within 2h; check progress with `tolv stats`\n");
    // 11 requests and waits make 6608.25 s, within the limit; the 12th brings 7209 s.
    EXPECT_EQ(server.requests_to("GET", kJobPath).size(), 12u);
    EXPECT_EQ(run.sleeps.size(), 12u);
}

TEST(ImportTest, TheJobIdIsOnePathSegmentAndMayNotBeBlank) {
    {
        FakeServer server;
        // The slash becomes %2F and the space %20, so the id cannot add a segment or climb to
        // another path. The dots need no encoding.
        server.on("POST", "/data/import", FakeReply::json(200, {{"job_id", "../a b"}, {"status", "processing"}}));
        server.on("GET", "/data/import/status/..%2Fa%20b", FakeReply::json(200, {{"status", "completed"}}));
        const ImportRun run = run_import(server, {"import", "/b.zip"});
        EXPECT_EQ(run.result.code, 0) << run.result.err;
        EXPECT_EQ(run.result.out, "Imported: /b.zip\n");
    }
    // A blank id with the status "processing" is an error, since there would be nothing to ask
    // for. It is found before the first wait, so the POST stays the only request.
    for (const char* blank : {"", "  "}) {
        FakeServer server;
        server.on("POST", "/data/import", FakeReply::json(200, {{"job_id", blank}, {"status", "processing"}}));
        const ImportRun run = run_import(server, {"import", "/b.zip"});
        EXPECT_EQ(run.result.code, 1);
        EXPECT_EQ(run.result.err, "error: the server started an import job without a job id\n");
        EXPECT_EQ(server.requests().size(), 1u);
        EXPECT_TRUE(run.sleeps.empty());
    }
}

TEST(ImportTest, AFailedStatusRequestIsNotRetried) {
    FakeServer server;
    server.on("POST", "/data/import", FakeReply::json(200, kStarted));
    server.on("GET", kJobPath, FakeReply::json(502, {{"detail", "gateway down"}}));
    const ImportRun run = run_import(server, {"import", "/b.zip"});
    EXPECT_EQ(run.result.code, 1);
    EXPECT_NE(run.result.err.find("gateway down"), std::string::npos) << run.result.err;
    // The POST and one status request: the first failure ends the command, although the job may
    // still be running on the server.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(ImportTest, RepliesThatEndAtOnceAndTheCountsPrinted) {
    struct Case {
        Json reply;
        std::string out;
    };
    const std::string counts = "{\n  \"memories\": 2\n}\n";
    // A job is followed only when the status is "processing" and job_id is a string; "done", a
    // missing id or the number 7 all end at the first reply. Counts at the top win over
    // result.counts, so memories 2 is printed and threads 9 is not. Null or missing counts fall
    // back to result.counts, but an empty object does not: it counts as present and prints
    // nothing. A null reply, or a result that is not an object, is a success without counts.
    const std::vector<Case> cases = {
        {{{"job_id", "j1"}, {"status", "done"}, {"counts", {{"memories", 2}}}}, "Imported: /b.zip\n" + counts},
        {{{"status", "processing"}}, "Imported: /b.zip\n"},
        {{{"job_id", 7}, {"status", "processing"}}, "Imported: /b.zip\n"},
        {{{"counts", nullptr}, {"result", {{"counts", {{"memories", 2}}}}}}, "Imported: /b.zip\n" + counts},
        {{{"result", {{"counts", {{"memories", 2}}}}}}, "Imported: /b.zip\n" + counts},
        {{{"counts", Json::object()}, {"result", {{"counts", {{"memories", 2}}}}}}, "Imported: /b.zip\n"},
        {{{"counts", {{"memories", 2}}}, {"result", {{"counts", {{"threads", 9}}}}}}, "Imported: /b.zip\n" + counts},
        {{{"result", {{"counts", Json::object()}}}}, "Imported: /b.zip\n"},
        {Json::object(), "Imported: /b.zip\n"},
        {nullptr, "Imported: /b.zip\n"},
        {{{"result", "done"}}, "Imported: /b.zip\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.dump());
        FakeServer server;
        server.on("POST", "/data/import", FakeReply::json(200, c.reply));
        const ImportRun run = run_import(server, {"import", "/b.zip"});
        EXPECT_EQ(run.result.code, 0) << run.result.err;
        EXPECT_EQ(run.result.out, c.out);
        // One request means that none of these replies was taken for a running job.
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

TEST(ImportTest, JsonPrintsOnlyTheFinalReply) {
    FakeServer server;
    server.on("POST", "/data/import", FakeReply::json(200, kStarted));
    // "running" is not an end either, so the command asks again, and this reply must not show up
    // in the output.
    server.on("GET", kJobPath, FakeReply::json(200, {{"status", "running"}, {"progress", 1}}));
    const Json last = {{"status", "completed"}, {"counts", {{"memories", 2}}}, {"result", {{"x", 1}}}};
    server.on("GET", kJobPath, FakeReply::json(200, last));
    const ImportRun run = run_import(server, {"--json", "import", "/b.zip"});
    ASSERT_EQ(run.result.code, 0) << run.result.err;
    // Parsing also shows that only one document was printed, because a second one after it would
    // make the parser throw. The final reply is passed on whole, not cut down to its counts.
    EXPECT_EQ(Json::parse(run.result.out), last);
    EXPECT_EQ(run.result.err, "");
}

TEST(ImportTest, ConversationExportsHereGoToTheBulkImport) {
    const std::string conversations = R"([{"uuid": "c1", "chat_messages": []}])";
    struct Case {
        std::string path;
        bool bulk;
    };
    // The two zip files hold the same bytes, so the name alone separates Takeout-2026.zip from
    // backup.zip. The two JSON files that exist differ in shape: a list of conversations goes to
    // the bulk import, a single object with messages does not.
    const std::vector<Case> cases = {
        {"conversations.json", true},
        {"Takeout-2026.zip", true},
        {"chat.html", true},
        {"absent.json", false},      // not on this machine: the server's data import
        {"backup.zip", false},       // a backup made by `export`
        {"thread.json", false},      // one conversation, not an export
        {"notes.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Every case sees the same files, so absent.json differs only in not being there.
        test::MemoryFileSystem fs;
        fs.set_current_dir("/work");
        fs.add_file("/work/conversations.json", conversations);
        fs.add_file("/work/Takeout-2026.zip", "PK");
        fs.add_file("/work/chat.html", "<html></html>");
        fs.add_file("/work/backup.zip", "PK");
        fs.add_file("/work/thread.json", R"({"messages": [{"role": "user", "content": "hi"}]})");
        fs.add_file("/work/notes.txt", "hi");
        FakeServer server;
        // Both endpoints get a reply but each case uses just one of them. A file sent the wrong
        // way then shows up as a wrong target below.
        server.allow_unused_replies();
        server.on("POST", "/threads/parse-bulk-upload",
                  FakeReply::json(200, {{"success", true}, {"format_id", "claude"}, {"total_threads", 0}}));
        server.on("POST", "/data/import", FakeReply::json(200, Json::object()));
        ImportSetup setup;
        setup.fs = &fs;
        const ImportRun run = run_import(server, {"import", c.path}, setup);
        EXPECT_EQ(run.result.code, 0) << run.result.err;
        if (c.bulk) {
            // With total_threads 0 the bulk import has nothing more to do, so the upload for
            // parsing is its only request.
            EXPECT_EQ(methods_and_targets(server), std::vector<std::string>{"POST /threads/parse-bulk-upload"});
            EXPECT_EQ(server.only_request().parts.at(0).file_name, c.path);
            EXPECT_EQ(run.result.out, "No conversations found in export (claude).\n");
        } else {
            EXPECT_EQ(methods_and_targets(server), std::vector<std::string>{"POST /data/import"});
            // The data import sends the server an absolute path and not the content, while the
            // bulk import uploads the file itself under its name.
            EXPECT_EQ(server.only_request().json()["import_path"], "/work/" + c.path);
            EXPECT_EQ(run.result.out, "Imported: /work/" + c.path + "\n");
        }
    }
}

}  // namespace
}  // namespace tolv
