// `library extract` (with its wait, on a manual clock that never sleeps), `library search-chunks` and
// `library analyze` in process against the fake server.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"
#include "support/manual_clock.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::RunResult;
using test::run_against;

// Route that --wait polls for task state. The tests register replies on this constant and on the
// source's own path, and the wait reads both.
const std::string kStatus = "/agent/kdiredava-processing/status";

// Pairs the command's result with the pauses it asked for, so a test can check the polling pace as
// well as the output.
struct ClockRun {
    RunResult result;
    std::vector<std::chrono::milliseconds> sleeps;
};

// Sets up the run by hand so that a manual clock can be passed in. The options hold only a pointer
// to the local clock, so the clock must outlive run_line, and its sleeps are stored in the
// returned struct before it goes out of scope. Each call starts with a fresh clock, so sleeps from
// one run never add to those of another.
ClockRun run_with_clock(FakeServer& server, const std::vector<std::string>& args) {
    test::ManualClock clock;
    test::LineOptions options;
    options.env["TOLV_API_URL"] = server.base_url();
    options.transport = server.transport();
    options.clock = &clock;
    ClockRun run;
    run.result = test::run_line(args, options);
    run.sleeps = clock.sleeps();
    return run;
}

// The id "t1" must equal the task_id in the extract reply of the tests that use this helper, since
// that is how the wait recognises its own task.
Json task(const std::string& status) {
    return {{"task_type", "source_extraction"}, {"task_id", "t1"}, {"status", status}};
}

TEST(LibraryExtractTest, QueuesWithoutWaiting) {
    FakeServer server;
    server.on("POST", "/sources/src1/extract",
              FakeReply::json(200, {{"status", "queued"}, {"task_id", "t1"}, {"single_flight_key", "k1"}}));
    const auto result = run_against(server, {"library", "extract", "src1"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out,
              "Extraction queued: src1\n"
              "  task_id: t1\n"
              "  key:     k1\n"
              "  queued in the background; pass --wait to block until it finishes.\n");
    // With no options given, the request still carries an empty JSON object as its body.
    EXPECT_EQ(server.only_request().body, "{}");
}

TEST(LibraryExtractTest, EmptySpaceIdAndBlankTaskId) {
    FakeServer server;
    // The reply has no status, so the heading keeps an empty gap before the colon, and a task id
    // of only whitespace counts as absent, so its line is dropped.
    server.on("POST", "/sources/src1/extract", FakeReply::json(200, {{"task_id", " "}}));
    const auto result = run_against(server, {"library", "extract", "src1", "--space-id", ""});
    EXPECT_EQ(result.out, "Extraction : src1\n  queued in the background; pass --wait to block until it finishes.\n");
    // An empty --space-id is still sent as a parameter with an empty value; it is not treated as
    // if the option were missing.
    EXPECT_EQ(server.only_request().target, "/sources/src1/extract?space_id=");
}

TEST(LibraryExtractTest, WaitsUntilTheHistorySaysCompleted) {
    FakeServer server;
    server.on("POST", "/sources/src1/extract", FakeReply::json(200, {{"status", "queued"}, {"task_id", "t1"}}));
    // Replies for the same route are used in the order registered: the first poll sees the task
    // running, the next finds it in the history. In these payloads "running" holds one object or
    // null, while "task_history" is an array.
    server.on("GET", kStatus, FakeReply::json(200, {{"tasks", {{"running", task("running")}}}}));
    server.on("GET", kStatus,
              FakeReply::json(200, {{"tasks", {{"running", nullptr}}}, {"task_history", {task("completed")}}}));
    server.on("GET", "/sources/src1",
              FakeReply::json(200, {{"lifecycle_state", "extracted"}, {"memory_count", 3}}));
    const auto run = run_with_clock(server, {"library", "extract", "src1", "--wait", "--wait-timeout", "10"});
    EXPECT_EQ(run.result.code, 0) << run.result.err;
    EXPECT_EQ(run.result.out,
              "Extraction queued: src1\n"
              "  task_id: t1\n"
              "  wait:    completed\n"
              "  state:   extracted (3 memories)\n");
    // One pause of 2 seconds lies between the running poll and the completed one. No pause follows
    // the poll that settles the wait.
    EXPECT_EQ(run.sleeps, (std::vector<std::chrono::milliseconds>{std::chrono::seconds(2)}));
    // The source is read only once the task has completed, not during the running poll. This count
    // has to be taken before the second run below, which reads the source again on the same
    // server.
    EXPECT_EQ(server.requests_to("GET", "/sources/src1").size(), 1U);

    const auto json = run_with_clock(server, {"library", "extract", "src1", "--wait", "--json"});
    // Parsing and dumping again removes layout differences, while key order still matters:
    // "success", "enqueue" and "wait" must come out in this sequence.
    EXPECT_EQ(Json::parse(json.result.out).dump(),
              R"({"success":true,"enqueue":{"status":"queued","task_id":"t1"},"wait":{"status":"completed",)"
              R"("task":{"task_type":"source_extraction","task_id":"t1","status":"completed"},)"
              R"("source":{"lifecycle_state":"extracted","memory_count":3}}})");
}

TEST(LibraryExtractTest, FailedHistoryTaskIsTheError) {
    FakeServer server;
    server.on("POST", "/sources/src1/extract", FakeReply::json(200, {{"task_id", "t1"}}));
    Json failed = task("failed");
    failed["error_message"] = "boom";
    server.on("GET", kStatus, FakeReply::json(200, {{"task_history", {failed}}}));
    const auto run = run_with_clock(server, {"library", "extract", "src1", "--wait"});
    // The queued summary is not printed ahead of the wait's outcome, so a failed extraction leaves
    // stdout empty and reports only on stderr.
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.result.err, "error: source extraction failed: boom\n");
    EXPECT_EQ(run.result.code, 1);
}

TEST(LibraryExtractTest, ZeroTimeoutEndsAfterOneCycle) {
    FakeServer server;
    server.on("POST", "/sources/src1/extract", FakeReply::json(200, Json::object()));
    server.on("GET", kStatus, FakeReply::json(200, Json::object()));
    server.on("GET", "/sources/src1", FakeReply::json(200, {{"lifecycle_state", "indexed"}}));
    // Zero, negative and NaN limits all behave alike: one full check of tasks and source, then the
    // timeout. The "=" form keeps a value such as -5 attached to its option.
    for (const char* timeout : {"--wait-timeout=0", "--wait-timeout=-5", "--wait-timeout=NaN"}) {
        const auto run = run_with_clock(server, {"library", "extract", "src1", "--wait", timeout});
        // The error quotes what the last check saw. The status reply has no "tasks" key, hence
        // null, and a source that is "indexed" with no memory count does not pass as finished.
        EXPECT_EQ(run.result.err,
                  "error: timed out waiting for source extraction; last_source={\"lifecycle_state\":\"indexed\"}, "
                  "last_tasks=null\n")
            << timeout;
        EXPECT_EQ(run.result.code, 1);
        EXPECT_TRUE(run.sleeps.empty());
    }
}

TEST(LibraryExtractTest, RunningTaskUntilTheLimit) {
    FakeServer server;
    server.on("POST", "/sources/src1/extract", FakeReply::json(200, {{"single_flight_key", "k"}}));
    // The extract reply gives no task id here, so the task is matched through the
    // single_flight_key in its result_metadata, and it is found in the queued list while "running"
    // is null.
    Json running = {{"task_type", "source_extraction"}, {"result_metadata", {{"single_flight_key", "k"}}}};
    server.on("GET", kStatus, FakeReply::json(200, {{"tasks", {{"running", nullptr}, {"queued", {running}}}}}));
    const auto run = run_with_clock(server, {"library", "extract", "src1", "--wait", "--wait-timeout", "5"});
    EXPECT_EQ(run.result.err, "error: timed out waiting for source extraction task to finish\n");
    // With 2-second steps and a limit of 5, the checks at 0, 2 and 4 seconds are still inside the
    // limit and each is followed by a pause; the check after the third pause ends the wait.
    EXPECT_EQ(run.sleeps.size(), 3U);
    // While a matching task is still active the source is not consulted, which is also why this
    // timeout message carries no last_source.
    EXPECT_TRUE(server.requests_to("GET", "/sources/src1").empty());
}

// A failing status route does not end the wait, and neither does the first failed source read. The
// second read shows 2 memories, which is enough for completion although the state is still
// "indexed". "inf" is accepted as a limit.
TEST(LibraryExtractTest, ArtifactDecidesAndFetchErrorsAtTheLimit) {
    FakeServer server;
    server.on("POST", "/sources/src1/extract", FakeReply::json(200, Json::object()));
    server.on("GET", kStatus, FakeReply::json(503, {{"detail", "busy"}}));
    server.on("GET", "/sources/src1", FakeReply::json(500, {{"detail", "down"}}));
    server.on("GET", "/sources/src1", FakeReply::json(200, {{"memory_count", 2}, {"lifecycle_state", "indexed"}}));
    const auto run = run_with_clock(server, {"library", "extract", "src1", "--wait", "--wait-timeout", "inf"});
    EXPECT_EQ(run.result.code, 0) << run.result.err;
    EXPECT_TRUE(run.result.out.ends_with("  wait:    completed\n  state:   indexed (2 memories)\n")) << run.result.out;

    // When the limit is reached on a check whose source read failed, that read error is reported
    // in place of the general timeout message.
    FakeServer failing;
    failing.on("POST", "/sources/src1/extract", FakeReply::json(200, Json::object()));
    failing.on("GET", kStatus, FakeReply::json(200, Json::object()));
    failing.on("GET", "/sources/src1", FakeReply::json(500, {{"detail", "down"}}));
    const auto late = run_with_clock(failing, {"library", "extract", "src1", "--wait", "--wait-timeout", "0"});
    EXPECT_EQ(late.result.err, "error: checking source extraction result: /sources/src1 returned 500: down\n");
}

TEST(LibraryExtractTest, CompletedTaskWhoseArtifactCannotBeFetched) {
    FakeServer server;
    server.on("POST", "/sources/src1/extract", FakeReply::json(200, Json::object()));
    // Neither a task id nor a key is available, so the match rests on source_id in
    // result_metadata. The entry has no status either; being in the history without a failure is
    // taken as completed.
    Json done = {{"task_type", "source_extraction"}, {"result_metadata", {{"source_id", "src1"}}}};
    server.on("GET", kStatus, FakeReply::json(200, {{"task_history", {done}}}));
    // Once the task counts as completed, a failed source read does not undo the success: the state
    // prints empty and the count as 0.
    server.on("GET", "/sources/src1", FakeReply::json(404, {{"detail", "gone"}}));
    const auto run = run_with_clock(server, {"library", "extract", "src1", "--wait"});
    EXPECT_EQ(run.result.code, 0) << run.result.err;
    EXPECT_TRUE(run.result.out.ends_with("  wait:    completed\n  state:    (0 memories)\n")) << run.result.out;
}

TEST(LibrarySearchChunksTest, BodyAndRendering) {
    FakeServer server;
    // The raw string is closed and reopened to splice in a text of exactly 800 characters, which
    // is printed whole and followed by "...".
    server.on("POST", "/agent/tools/call", FakeReply::json(200, Json::parse(R"({
        "source_name": "Doc", "total_chunks": 9,
        "chunks": [{"chunk_index": 3, "score": 0.5, "text": "first"},
                   {"chunk_index": 2.0, "text": ")" + std::string(800, 'x') + R"("}]})")));
    const auto result = run_against(server, {"library", "search-chunks", "A", "q", "--space-id", "S"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(server.only_request().body,
              R"({"name":"search_source_chunks","arguments":{"source_id":"A","query":"q","limit":5,"space_id":"S"}})");
    // The integer index 3 gives the label "chunk 3", whereas the floating-point 2.0 is labelled
    // "match 2". The score is left out when the chunk has none. "2 of 9" sets the chunks received
    // against total_chunks.
    EXPECT_EQ(result.out, "Matched 2 of 9 chunks in Doc\n\nchunk 3 score=0.50\nfirst\n\nmatch 2\n" +
                              std::string(800, 'x') + "...\n\n");
}

TEST(LibrarySearchChunksTest, NoChunksAndFailures) {
    FakeServer server;
    server.on("POST", "/agent/tools/call", FakeReply::json(200, {{"chunks", Json::array()}}));
    EXPECT_EQ(run_against(server, {"library", "search-chunks", "A", "q"}).out, "No chunks matched 'q' in A\n");

    FakeServer failing;
    // The tool reports failure inside an HTTP 200 reply, so the command has to look at "status" in
    // the body, not only at the HTTP code.
    failing.on("POST", "/agent/tools/call", FakeReply::json(200, {{"status", "error"}, {"error", "no index"}}));
    const auto text = run_against(failing, {"library", "search-chunks", "A", "q"});
    EXPECT_EQ(text.err, "Search failed: no index\n");
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.code, 1);
    // With --json the error payload goes to stdout unchanged in content and stderr stays empty,
    // but the exit code is still 1.
    const auto json = run_against(failing, {"library", "search-chunks", "A", "q", "--json"});
    EXPECT_EQ(json.out, "{\n  \"status\": \"error\",\n  \"error\": \"no index\"\n}\n");
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(json.code, 1);
}

TEST(LibraryAnalyzeTest, ColumnsAndSheetTable) {
    FakeServer server;
    // The two columns use different spellings for the same facts: "dtype" or "type",
    // "non_null_count" or "count". The string "7" keeps its JSON quotes in the table, and the
    // 30-character name is cut to 21 characters plus "...", 24 in all.
    server.on("POST", "/agent/tools/call", FakeReply::json(200, Json::parse(R"({
        "source_name": "Data", "sheets": [{"sheet_name": "S1", "row_count": 10, "columns": [
            {"name": "price", "dtype": "float", "non_null_count": 10, "min": 1, "max": null, "mean": 2.5, "top": "a"},
            {"name": "abcdefghijklmnopqrstuvwxyz0123", "type": "str", "count": "7", "min": "a", "max": "z"}]}]})")));
    // Repeated --column options gather into one array in the order given; without them the
    // "columns" argument is left out of the request altogether.
    const auto result = run_against(server, {"library", "analyze", "A", "--column", "p", "--column", "q"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(server.only_request().body,
              R"({"name":"analyze_source_data","arguments":{"source_id":"A","columns":["p","q"]}})");
    EXPECT_EQ(result.out,
              "\n"
              "Data\n"
              "\n"
              "Sheet: S1\n"
              "  Rows    10\n"
              "  Columns 2\n"
              "┌─────────────────────────────────────────────────────────────┐\n"
              "│ Column                    Type   Non-null  Summary          │\n"
              "╞═════════════════════════════════════════════════════════════╡\n"
              "│ price                     float  10        mean=2.50, top=a │\n"
              "│ abcdefghijklmnopqrstu...  str    \"7\"       min=a max=z      │\n"
              "└─────────────────────────────────────────────────────────────┘\n"
              "\n");
}

TEST(LibraryAnalyzeTest, TopLevelColumnsNoSheetsAndFailure) {
    FakeServer server;
    // Columns at the top level are shown as a single table without a "Sheet:" line. The row count
    // comes from "rows", and the title falls back to the source id because the reply has no
    // source_name.
    server.on("POST", "/agent/tools/call", FakeReply::json(200, {{"columns", Json::array()}, {"rows", 4}}));
    // An empty column list still gets its table: the header alone.
    EXPECT_EQ(run_against(server, {"library", "analyze", "A"}).out,
              "\n"
              "A\n"
              "  Rows    4\n"
              "  Columns 0\n"
              "┌─────────────────────────────────┐\n"
              "│ Column  Type  Non-null  Summary │\n"
              "╞═════════════════════════════════╡\n"
              "└─────────────────────────────────┘\n"
              "\n");

    FakeServer empty;
    // Here "columns" is a number, not a list, and "sheets" is empty, so there is nothing to
    // tabulate and the raw reply is printed after the notice.
    empty.on("POST", "/agent/tools/call", FakeReply::json(200, {{"sheets", Json::array()}, {"columns", 1}}));
    EXPECT_EQ(run_against(empty, {"library", "analyze", "A"}).out,
              "\nA\nAnalyzer returned no sheet data\n{\n  \"sheets\": [],\n  \"columns\": 1\n}\n");
    EXPECT_EQ(empty.only_request().body, R"({"name":"analyze_source_data","arguments":{"source_id":"A"}})");

    FakeServer failing;
    failing.on("POST", "/agent/tools/call", FakeReply::json(200, {{"status", "error"}, {"error", "not tabular"}}));
    const auto result = run_against(failing, {"library", "analyze", "A"});
    EXPECT_EQ(result.err, "Analysis failed: not tabular\n");
    EXPECT_EQ(result.code, 1);
}

}  // namespace
}  // namespace tolv
