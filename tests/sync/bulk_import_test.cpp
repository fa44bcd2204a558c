// The bulk import of chat exports in process against the fake server (the upload streamed from the
// file, the start request, the polled status with its progress line on stderr, the report, and how
// each failure ends), on a manual clock that never sleeps.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/env.h"
#include "core/http/http_transport.h"
#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"
#include "support/captured_streams.h"
#include "support/manual_clock.h"
#include "support/memory_file_system.h"
#include "sync/bulk_import.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::RunResult;

// Holds three conversations, but the counts in these tests come from the server's parse reply, so
// the same text also goes up where that reply says 1 or 2.
const std::string kExport = R"({"conversations": [{"uuid": "a"}, {"uuid": "b"}, {"uuid": "c"}]})";

// What one command line left behind: its exit code and output, and the pauses it asked of the
// clock, in order.
struct BulkRun {
    RunResult result;
    std::vector<std::chrono::milliseconds> sleeps;
};

// Runs `args` with a fresh file system and clock, so neither files nor sleeps carry over between
// runs. The server is the caller's, and its recorded requests add up when a test runs twice
// against it. The relative name export.json resolves against /work.
BulkRun run_bulk(FakeServer& server, const std::vector<std::string>& args, const std::string& export_text = kExport) {
    test::MemoryFileSystem fs;
    fs.set_current_dir("/work");
    fs.add_file("/work/export.json", export_text);
    test::ManualClock clock;
    test::LineOptions options;
    options.env["TOLV_API_URL"] = server.base_url();
    options.transport = server.transport();
    options.fs = &fs;
    options.clock = &clock;
    BulkRun run_bulk;
    run_bulk.result = test::run_line(args, options);
    run_bulk.sleeps = clock.sleeps();
    return run_bulk;
}

// The parse reply of a successful upload. Its upload_id and format_id must come back in the start
// request; `total` is signed so that a test can pass -1.
Json parsed(std::int64_t total) {
    return {{"success", true}, {"format_id", "claude"}, {"total_threads", total}, {"upload_id", "u1"}};
}

// The job id holds a slash on purpose, to show that the client encodes it in the status path.
const Json kStarted = {{"success", true}, {"job_id", "j/1"}};
// Shared by each case whose count is not a whole number from 0 up that fits a signed 64-bit
// integer.
const std::string kBadCount =
    "error: Bulk parse failed: Server reported an invalid number of conversations (total_threads)\n";
const std::string kBadCountJson =
    R"x({"error":"bulk_parse_failed","message":"Server reported an invalid number of conversations (total_threads)"})x";
// The slash of j/1 travels as %2F and so stays within one path segment; sent as it is, it would
// name another route.
const std::string kStatusPath = "/threads/import-bulk/j%2F1/status";

// Replies registered for one route are served in order, so the three status replies below answer
// three checks in turn.
TEST(BulkImportTest, UploadsStartsPollsAndReports) {
    FakeServer server;
    server.on("POST", "/threads/parse-bulk-upload", FakeReply::json(200, parsed(3)));
    server.on("POST", "/threads/import-bulk", FakeReply::json(200, kStarted));
    // The title carries an escape byte, which must reach the terminal as U+FFFD, so that text from
    // the server cannot start a colour sequence there.
    server.on("GET", kStatusPath,
              FakeReply::json(200, {{"status", "running"}, {"current", 1}, {"total", 3},
                                    {"current_thread_title", "A \x1b[31mtitle"}}));
    // The capital C matters: the status is compared exactly, so "Completed" does not end the job
    // and a third check follows. This reply has no total either, so the progress line takes the 3
    // of the parse reply.
    server.on("GET", kStatusPath, FakeReply::json(200, {{"status", "Completed"}, {"current", 2}}));
    server.on("GET", kStatusPath,
              FakeReply::json(200, {{"status", "completed"}, {"imported_count", 3}, {"updated_count", 1},
                                    {"skipped_count", 4}, {"memories_imported", 5}, {"errors", {"w1", 2, "w2"}}}));
    const auto bulk = run_bulk(server, {"threads", "import", "-f", "export.json", "--space-id", "S"});
    ASSERT_EQ(bulk.result.code, 0) << bulk.result.err;
    // New conversations are the imported ones less the updated ones: 3 - 1 = 2. The skipped count
    // is printed as it came.
    EXPECT_EQ(bulk.result.out,
              "Conversation import from claude: 2 new, 1 updated, 4 already up to date.\n"
              "Created 5 bundled memory record(s).\n");
    // Each progress line starts with a carriage return to overwrite the one before, and ends in
    // eight spaces that cover leftovers of a longer title. The final status prints no progress,
    // only the newline that ends the line before the warnings. The number 2 among the errors is
    // not text and is dropped.
    EXPECT_EQ(bulk.result.err,
              "\rImporting 1/3: A \uFFFD[31mtitle        \rImporting 2/3:         \nWarning: w1\nWarning: w2\n");
    // Three checks need two pauses: the client sleeps between checks, not before the first or
    // after the last.
    EXPECT_EQ(bulk.sleeps, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(500),
                                                                    std::chrono::milliseconds(500)}));

    const auto requests = server.requests();
    // One upload, one start and three status checks. A failed ASSERT stops the test here, before
    // the indexing below could run past the end.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].target, "/threads/parse-bulk-upload");
    ASSERT_EQ(requests[0].parts.size(), 1u);
    EXPECT_EQ(requests[0].parts[0].name, "file");
    EXPECT_EQ(requests[0].parts[0].file_name, "export.json");
    EXPECT_EQ(requests[0].parts[0].content_type, "application/octet-stream");
    EXPECT_EQ(requests[0].parts[0].data, kExport);
    EXPECT_EQ(requests[1].target, "/threads/import-bulk");
    // The server's count becomes the selection: a total of 3 selects indices 0, 1 and 2. The
    // comparison is on the raw body, so the order of the keys counts too.
    EXPECT_EQ(requests[1].body,
              R"({"upload_id":"u1","format_id":"claude","selected_thread_indices":[0,1,2],"space_id":"S"})");
    for (std::size_t i = 2; i < 5; ++i) {
        EXPECT_EQ(requests[i].method + " " + requests[i].target, "GET " + kStatusPath);
    }
}

TEST(BulkImportTest, JsonPrintsTheLastStatusWithoutProgress) {
    FakeServer server;
    server.on("POST", "/threads/parse-bulk-upload", FakeReply::json(200, parsed(2)));
    server.on("POST", "/threads/import-bulk", FakeReply::json(200, kStarted));
    // A reply without a status counts as unfinished, so the client pauses once and asks again.
    server.on("GET", kStatusPath, FakeReply::json(200, {{"current", 1}}));
    server.on("GET", kStatusPath, FakeReply::json(200, {{"status", "completed"}, {"imported_count", 2}}));
    const auto bulk = run_bulk(server, {"--json", "threads", "import", "-f", "export.json"});
    ASSERT_EQ(bulk.result.code, 0) << bulk.result.err;
    EXPECT_EQ(bulk.result.err, "");
    // The last status reply goes out with its own keys, not as a report built from it. Parsing and
    // dumping first makes the comparison independent of how the output is spaced.
    EXPECT_EQ(Json::parse(bulk.result.out).dump(), R"({"status":"completed","imported_count":2})");
    EXPECT_EQ(bulk.sleeps.size(), 1u);
    // Without --space-id the key is left out of the request, not sent as null.
    EXPECT_EQ(server.requests()[1].body, R"({"upload_id":"u1","format_id":"claude","selected_thread_indices":[0,1]})");
}

// Each case fails before a job can be followed, and runs once as text and once with --json, since
// the two report the same failure differently.
TEST(BulkImportTest, FailuresBeforeTheJobEndWithTheirTexts) {
    struct Case {
        const char* what;
        Json parse_reply;
        Json start_reply;  // null: never asked for
        std::string text;
        std::string json;
    };
    // Types are checked strictly: the text "true" is no success, the number 7 is no upload token,
    // and an empty job id counts as none. Errors that are not an array give the default message,
    // but an array with no text in it gives an empty one. The counts probe the edges: 1000001 is
    // one over the limit, 18446744073709551615 fits only an unsigned 64-bit integer, and 1e20 is
    // held as a floating-point number.
    const std::vector<Case> cases = {
        {"parse failed", {{"success", false}, {"errors", {"bad zip", 3, "no conversations.json"}}}, nullptr,
         "error: Bulk parse failed: bad zip; no conversations.json\n",
         R"({"error":"bulk_parse_failed","message":"bad zip; no conversations.json"})"},
        {"parse failed without errors", {{"success", "true"}, {"errors", "x"}}, nullptr,
         "error: Bulk parse failed: Could not parse export\n",
         R"({"error":"bulk_parse_failed","message":"Could not parse export"})"},
        {"parse failed with only odd errors", {{"success", false}, {"errors", {1, 2}}}, nullptr,
         "error: Bulk parse failed: \n", R"({"error":"bulk_parse_failed","message":""})"},
        {"no upload token", {{"success", true}, {"total_threads", 2}, {"upload_id", 7}}, nullptr,
         "error: Server returned no upload token for bulk import\n",
         R"({"error":"no_upload_token","message":"Server returned no upload token"})"},
        {"start refused", parsed(1), {{"success", false}, {"errors", {"quota"}}}, "error: Bulk import failed: quota\n",
         R"({"error":"bulk_import_failed","message":"quota"})"},
        {"start refused without errors", parsed(1), Json::object(),
         "error: Bulk import failed: Failed to start import\n",
         R"({"error":"bulk_import_failed","message":"Failed to start import"})"},
        {"more conversations than one import selects",
         {{"success", true}, {"format_id", "x"}, {"total_threads", 1000001}, {"upload_id", "u"}}, nullptr,
         "error: Bulk import failed: Server reported 1000001 conversations, more than the 1000000 one import can "
         "select\n",
         R"({"error":"bulk_import_failed","message":"Server reported 1000001 conversations, more than the 1000000 one )"
         R"(import can select"})"},
        {"negative count", parsed(-1), nullptr, kBadCount, kBadCountJson},
        {"fractional count", {{"success", true}, {"total_threads", 1.5}, {"upload_id", "u"}}, nullptr, kBadCount,
         kBadCountJson},
        {"count as text", {{"success", true}, {"total_threads", "3"}, {"upload_id", "u"}}, nullptr, kBadCount,
         kBadCountJson},
        {"count past 63 bits", {{"success", true}, {"total_threads", 18446744073709551615ull}, {"upload_id", "u"}},
         nullptr, kBadCount, kBadCountJson},
        {"count past 64 bits", {{"success", true}, {"total_threads", 1e20}, {"upload_id", "u"}}, nullptr, kBadCount,
         kBadCountJson},
        {"no job id", parsed(1), {{"success", true}, {"job_id", ""}},
         "error: Server returned no job id for bulk import\n",
         R"({"error":"no_job_id","message":"Server returned no job id"})"},
    };
    for (const auto& c : cases) {
        // A new server for each case keeps the replies and recorded requests of one case out of
        // the next. Both runs below share it, and the single reply of each route answers both.
        FakeServer server;
        server.on("POST", "/threads/parse-bulk-upload", FakeReply::json(200, c.parse_reply));
        // Where parsing already ends the import, the start route gets no reply prepared.
        if (!c.start_reply.is_null()) {
            server.on("POST", "/threads/import-bulk", FakeReply::json(200, c.start_reply));
        }
        const auto text = run_bulk(server, {"threads", "import", "-f", "export.json"});
        EXPECT_EQ(text.result.code, 1) << c.what;
        EXPECT_EQ(text.result.out, "") << c.what;
        EXPECT_EQ(text.result.err, c.text) << c.what;
        const auto json = run_bulk(server, {"--json", "threads", "import", "-f", "export.json"});
        EXPECT_EQ(json.result.code, 1) << c.what;
        // With --json the failure is an object on stdout and stderr stays empty; the text run
        // above is the reverse.
        EXPECT_EQ(json.result.err, "") << c.what;
        EXPECT_EQ(Json::parse(json.result.out).dump(), c.json) << c.what;
        // Covers both runs: neither may have gone on to ask for a job's status.
        EXPECT_TRUE(server.requests_to("GET", kStatusPath).empty()) << c.what;
    }
}

TEST(BulkImportTest, NothingFoundIsNoFailure) {
    FakeServer server;
    // There is no upload_id here, and that is no error: a count of 0 ends the import before the
    // token is looked at.
    server.on("POST", "/threads/parse-bulk-upload",
              FakeReply::json(200, {{"success", true}, {"format_id", "deepseek"}, {"total_threads", 0}}));
    const auto text = run_bulk(server, {"threads", "import", "-f", "export.json"});
    EXPECT_EQ(text.result.code, 0) << text.result.err;
    EXPECT_EQ(text.result.out, "No conversations found in export (deepseek).\n");
    const auto json = run_bulk(server, {"--json", "threads", "import", "-f", "export.json"});
    EXPECT_EQ(json.result.code, 0);
    EXPECT_EQ(Json::parse(json.result.out).dump(),
              R"({"imported_count":0,"format_id":"deepseek","message":"No conversations found in export"})");
    // One upload for each of the two runs, and no start request.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(BulkImportTest, AJobThatEndsInErrorFails) {
    FakeServer server;
    server.on("POST", "/threads/parse-bulk-upload", FakeReply::json(200, parsed(2)));
    server.on("POST", "/threads/import-bulk", FakeReply::json(200, kStarted));
    // The status "error" ends the job at the first check. It brings no errors, so the text run
    // falls back to "Unknown error".
    server.on("GET", kStatusPath, FakeReply::json(200, {{"status", "error"}, {"imported_count", 1}}));
    const auto text = run_bulk(server, {"threads", "import", "-f", "export.json"});
    EXPECT_EQ(text.result.code, 1);
    EXPECT_EQ(text.result.out, "");
    // The newline that closes the progress line is written even though no progress was shown.
    EXPECT_EQ(text.result.err, "\nerror: Bulk import failed: Unknown error\n");
    EXPECT_EQ(server.requests()[1].body, R"({"upload_id":"u1","format_id":"claude","selected_thread_indices":[0,1]})");
    const auto json = run_bulk(server, {"--json", "threads", "import", "-f", "export.json"});
    EXPECT_EQ(json.result.code, 1);
    // The JSON run prints the job's last status, not an error object, so the count of what was
    // imported before the error is kept; only the exit code tells of the failure.
    EXPECT_EQ(Json::parse(json.result.out).dump(), R"({"status":"error","imported_count":1})");
}

// The job is followed for 1800 status checks; one still running after them is not reported as done.
TEST(BulkImportTest, AJobStillRunningAfterTheLastCheckFails) {
    // Ten characters longer than the 60 the progress line shows, so the cut is visible in the text
    // run.
    const std::string title(70, 'x');
    for (const bool json : {false, true}) {
        FakeServer server;
        server.on("POST", "/threads/parse-bulk-upload", FakeReply::json(200, parsed(2)));
        server.on("POST", "/threads/import-bulk", FakeReply::json(200, kStarted));
        // The last reply of a route is repeated, so this one answers all 1800 checks.
        server.on("GET", kStatusPath,
                  FakeReply::json(200, {{"status", "running"}, {"current", 1}, {"current_thread_title", title}}));
        std::vector<std::string> args = {"threads", "import", "-f", "export.json"};
        if (json) {
            // --json is a global option and goes before the command.
            args.insert(args.begin(), "--json");
        }
        const auto bulk = run_bulk(server, args);
        EXPECT_EQ(bulk.result.code, 1);
        EXPECT_EQ(server.requests_to("GET", kStatusPath).size(), 1800u);
        // 1799 pauses of 500 ms make 899.5 s, just short of 15 minutes, so here it is the number
        // of checks that ends the following and not the clock.
        EXPECT_EQ(bulk.sleeps.size(), 1799u);
        if (json) {
            EXPECT_EQ(bulk.result.err, "");
            // The last status is printed with timed_out added, which lets a script tell this end
            // from a finished job. The title is whole here; only the progress line shortens it.
            EXPECT_EQ(Json::parse(bulk.result.out).dump(),
                      R"({"status":"running","current":1,"current_thread_title":")" + title +
                          R"(","timed_out":true})");
        } else {
            EXPECT_EQ(bulk.result.out, "");
            const std::string progress = "\rImporting 1/2: " + std::string(60, 'x') + "        ";
            // Only the beginning and the end of stderr are compared, as the progress in between
            // repeats for each check.
            EXPECT_EQ(bulk.result.err.substr(0, progress.size()), progress);
            // The message names the job as the server gave it, j/1, not in its encoded form.
            const std::string end =
                progress +
                "\nerror: Bulk import still running on the server (job j/1); stopped following it after 1800 status "
                "checks\n";
            ASSERT_GE(bulk.result.err.size(), end.size());
            EXPECT_EQ(bulk.result.err.substr(bulk.result.err.size() - end.size()), end);
        }
    }
}

// A transport that lets the clock run_bulk on while each request waits for its reply, as a slow server does.
class SlowTransport final : public http::HttpTransport {
public:
    // Keeps a reference to the clock, so the clock must outlive the transport. It has to be the
    // same clock the command runs on, or the command would not notice the delay.
    SlowTransport(std::shared_ptr<http::HttpTransport> inner, test::ManualClock& clock,
                  std::chrono::milliseconds per_request)
        : m_inner(std::move(inner)), m_clock(clock), m_per_request(per_request) {}
    // The time passes before the reply is handed back, so the client finds the clock already moved
    // on when it looks at it after the request.
    http::HttpReply send(const http::HttpRequest& request) override {
        m_clock.advance(m_per_request);
        return m_inner->send(request);
    }
    // Streamed requests take the same time, so the delay does not depend on which way the client
    // sends.
    http::HttpReply send_streamed(const http::HttpRequest& request, const http::StreamCallbacks& callbacks) override {
        m_clock.advance(m_per_request);
        return m_inner->send_streamed(request, callbacks);
    }

private:
    std::shared_ptr<http::HttpTransport> m_inner;
    test::ManualClock& m_clock;
    std::chrono::milliseconds m_per_request;
};

// Each status check of a slow server takes 30 s: the job is still followed for 15 minutes, not for
// 1800 checks of 30 s.
TEST(BulkImportTest, FollowingAJobEndsAfterFifteenMinutesOnTheClock) {
    FakeServer server;
    server.on("POST", "/threads/parse-bulk-upload", FakeReply::json(200, parsed(2)));
    server.on("POST", "/threads/import-bulk", FakeReply::json(200, kStarted));
    server.on("GET", kStatusPath, FakeReply::json(200, {{"status", "running"}, {"current", 1}}));
    // Set up by hand because run_bulk uses the server's own transport and keeps its clock to
    // itself, while this test needs to slow the one and read the other.
    test::MemoryFileSystem fs;
    fs.set_current_dir("/work");
    fs.add_file("/work/export.json", kExport);
    test::ManualClock clock;
    test::LineOptions options;
    options.env["TOLV_API_URL"] = server.base_url();
    options.transport = std::make_shared<SlowTransport>(server.transport(), clock, std::chrono::seconds(30));
    options.fs = &fs;
    options.clock = &clock;
    const auto started = clock.steady_now();
    const auto result = test::run_line({"threads", "import", "-f", "export.json"}, options);
    EXPECT_EQ(result.code, 1);
    // The upload and the start take a minute; then checks 30.5 s apart until 15 minutes are over.
    EXPECT_EQ(server.requests_to("GET", kStatusPath).size(), 30u);
    // 60 s for upload and start plus 914.5 s of checks come to 974.5 s, a little over 16 minutes.
    EXPECT_GE(clock.steady_now() - started, std::chrono::minutes(16));
    EXPECT_LT(clock.steady_now() - started, std::chrono::minutes(17));
    const std::string end =
        "\nerror: Bulk import still running on the server (job j/1); stopped following it after 30 status checks\n";
    ASSERT_GE(result.err.size(), end.size());
    EXPECT_EQ(result.err.substr(result.err.size() - end.size()), end);
}

TEST(BulkImportTest, MoreUpdatedThanImportedGivesANegativeNewCount) {
    FakeServer server;
    server.on("POST", "/threads/parse-bulk-upload", FakeReply::json(200, parsed(1)));
    server.on("POST", "/threads/import-bulk", FakeReply::json(200, kStarted));
    // The new count is 1 - 3 = -2 and is printed as it is, not raised to 0. The missing
    // skipped_count reads as 0, and without memories_imported the line about memory records is
    // left out.
    server.on("GET", kStatusPath, FakeReply::json(200, {{"status", "completed"}, {"imported_count", 1},
                                                        {"updated_count", 3}}));
    const auto bulk = run_bulk(server, {"threads", "import", "-f", "export.json"});
    EXPECT_EQ(bulk.result.code, 0);
    EXPECT_EQ(bulk.result.out, "Conversation import from claude: -2 new, 3 updated, 0 already up to date.\n");
    EXPECT_EQ(bulk.result.err, "\n");
}

TEST(BulkImportTest, AnUnreadableFileIsTheSystemsError) {
    FakeServer server;
    test::MemoryFileSystem fs;
    // A directory whose name ends in .html: the extension alone marks it as an export, so the
    // failure comes only when it is read.
    fs.add_dir("/work/folder.html");
    test::ManualClock clock;
    test::LineOptions options;
    options.env["TOLV_API_URL"] = server.base_url();
    options.transport = server.transport();
    options.fs = &fs;
    options.clock = &clock;
    const auto result = test::run_line({"threads", "import", "-f", "/work/folder.html"}, options);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "error: Is a directory\n");
    // The file is opened before anything is sent, so the server hears nothing of the failed
    // import.
    EXPECT_TRUE(server.requests().empty());
}

// Command-line arguments are text, but the store-wide import may hand over any path it found.
TEST(BulkImportTest, ANameThatIsNotTextUploadsAsBulkImportBin) {
    FakeServer server;
    // No format_id in this reply, which is why the message below ends in empty parentheses.
    server.on("POST", "/threads/parse-bulk-upload", FakeReply::json(200, {{"success", true}, {"total_threads", 0}}));
    test::MemoryFileSystem fs;
    // The byte E9 followed by a dot is not valid UTF-8, so this name could not be sent as text in
    // the upload.
    fs.add_file("/work/caf\xe9.json", "[]");
    test::ManualClock clock;
    test::CapturedStreams streams;
    MapEnv env{{"TOLV_API_URL", server.base_url()}};
    // Builds the context directly and calls the import itself, because a command line would have
    // to carry the path as text.
    Context context(RunParts{&streams.io, &env, &clock, &fs, server.transport()}, false, std::nullopt, {"import"});
    import_bulk_conversations("/work/caf\xe9.json", std::nullopt, std::nullopt, context);
    EXPECT_EQ(streams.out.str(), "No conversations found in export ().\n");
    ASSERT_EQ(server.only_request().parts.size(), 1u);
    // Only the name is replaced; the file is still read under its real path and its content is
    // sent unchanged.
    EXPECT_EQ(server.only_request().parts[0].file_name, "bulk-import.bin");
    EXPECT_EQ(server.only_request().parts[0].data, "[]");
}

}  // namespace
}  // namespace tolv
