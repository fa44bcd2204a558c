// The lines of a save or sync report as JSON, their counts and failure lines, the report of a history
// sync (local and from the cloud), and the completion the server is told of after an applied sync.
#include "sync/sync_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/env.h"
#include "fake_server/fake_server.h"
#include "support/captured_streams.h"
#include "support/manual_clock.h"
#include "support/memory_file_system.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

// A session that was read but not pushed. With an error its line changes from "ready" to "failed"
// and keeps its other members.
ReadSession read_session(std::optional<std::string> error = std::nullopt) {
    return {"s", "t", "T", "codex", 3, std::nullopt, std::nullopt, std::move(error)};
}

// total_messages is set to the count just when an added count is given, so a create, which passes
// none, has neither member in its JSON.
PushOutcome pushed(PushAction action, std::optional<std::int64_t> count, std::optional<std::int64_t> added) {
    return {action, "s", "t", count, added, added ? count : std::nullopt};
}

TEST(SyncReportTest, EachKindOfLineAsJson) {
    ReadSession cloud = read_session();
    cloud.storage = "devin-cloud-v3";
    // After the push come, in this order, the upload batches, the checkpoint offset, the observed
    // file length, the partial-record flag and the reset reason. The distinct numbers 1, 99 and
    // 120 would reveal a swap.
    CheckpointedOutcome checkpointed{pushed(PushAction::Appended, 4, 2), 1, 99, 120, true, "checkpoint_incompatible"};
    // Left at its defaults except for action and session id. That is enough for the line to give
    // capture_in_progress as its reason, and the line then has no thread id or counts.
    CheckpointedOutcome busy;
    busy.push.action = PushAction::Skipped;
    busy.push.session_id = "s";
    // The shape depends on the kind of outcome and on whether there is a file. A read session with
    // a file prints its workspace even as null; the cloud one prints its storage instead. An
    // unread session puts its text under "reason" when skipped and under "error" when failed, and
    // the skipped one prints a null hint. The comparison is on text, so the order of members
    // counts.
    const std::pair<SessionOutcome, const char*> cases[] = {
        {{read_session(), "/p/a.jsonl"},
         R"({"action":"ready","session_id":"s","thread_id":"t","title":"T","source":"codex","message_count":3,)"
         R"("file":"/p/a.jsonl","workspace":null})"},
        {{read_session("boom"), "/p/a.jsonl"},
         R"({"action":"failed","session_id":"s","thread_id":"t","title":"T","source":"codex","message_count":3,)"
         R"("file":"/p/a.jsonl","workspace":null,"error":"boom"})"},
        {{cloud, std::nullopt},
         R"({"action":"ready","session_id":"s","thread_id":"t","title":"T","source":"codex","message_count":3,)"
         R"("storage":"devin-cloud-v3"})"},
        {{UnreadSession{true, "s", "empty", std::nullopt}, "/p/a.jsonl"},
         R"({"action":"skipped","session_id":"s","file":"/p/a.jsonl","reason":"empty","hint":null})"},
        {{UnreadSession{true, "s", "empty", "try --full"}, "/p/a.jsonl"},
         R"({"action":"skipped","session_id":"s","file":"/p/a.jsonl","reason":"empty","hint":"try --full"})"},
        {{UnreadSession{false, "s", "bad", std::nullopt}, std::nullopt},
         R"({"action":"failed","session_id":"s","error":"bad"})"},
        {{pushed(PushAction::Created, 3, std::nullopt), "a.jsonl"},
         R"({"action":"created","session_id":"s","thread_id":"t","message_count":3,"file":"a.jsonl"})"},
        {{checkpointed, "a.jsonl"},
         R"({"action":"appended","session_id":"s","thread_id":"t","message_count":4,"messages_added":2,)"
         R"("total_messages":4,"upload_batches":1,"checkpoint_offset":99,"observed_file_len":120,)"
         R"("partial_record":true,"checkpoint_reset_reason":"checkpoint_incompatible","file":"a.jsonl"})"},
        {{busy, "a.jsonl"}, R"({"action":"skipped","reason":"capture_in_progress","session_id":"s","file":"a.jsonl"})"},
    };
    for (const auto& [outcome, json] : cases) {
        EXPECT_EQ(outcome.to_json().dump(), json);
    }
}

// Shared by several tests, whose expected numbers depend on it. Note "d", an append that added
// nothing, and the last entry, which was read but never pushed. A change here shifts the counts,
// the failure lines and the completion body below.
std::vector<SessionOutcome> mixed_outcomes() {
    std::vector<SessionOutcome> outcomes;
    outcomes.push_back({pushed(PushAction::Created, 4, std::nullopt), "a"});
    outcomes.push_back({pushed(PushAction::Appended, 9, 2), "b"});
    outcomes.push_back({pushed(PushAction::Reconciled, 5, 1), "c"});
    outcomes.push_back({pushed(PushAction::Appended, 7, 0), "d"});
    outcomes.push_back({pushed(PushAction::Unchanged, 3, 0), "e"});
    outcomes.push_back({UnreadSession{true, "f", "empty", std::nullopt}, "f.jsonl"});
    outcomes.push_back({UnreadSession{false, "g", "bad", std::nullopt}, std::nullopt});
    outcomes.push_back({read_session("boom"), "h.jsonl"});
    outcomes.push_back({read_session(), "i.jsonl"});
    return outcomes;
}

TEST(SyncReportTest, CountsAndFailureLines) {
    const std::vector<SessionOutcome> outcomes = mixed_outcomes();
    // The counters add up to 8 for nine outcomes, because the ready session "i" falls under none
    // of them. synced() is 1 created + 2 appended + 1 reconciled = 4, so it includes "d" although
    // that one took no messages. The two failures are an unread session and a read one with an
    // error.
    const SessionCounts counts = count_sessions(outcomes);
    EXPECT_EQ(counts.created, 1u);
    EXPECT_EQ(counts.appended, 2u);
    EXPECT_EQ(counts.reconciled, 1u);
    EXPECT_EQ(counts.unchanged, 1u);
    EXPECT_EQ(counts.skipped, 1u);
    EXPECT_EQ(counts.failed, 2u);
    EXPECT_EQ(counts.synced(), 4u);
    // The file names a failure, else its session id; no more lines than asked for.
    EXPECT_EQ(failed_session_lines(outcomes, 10), (std::vector<std::string>{"  ! g: bad", "  ! h.jsonl: boom"}));
    EXPECT_EQ(failed_session_lines(outcomes, 1), (std::vector<std::string>{"  ! g: bad"}));
}

TEST(SyncReportTest, LocalAndCloudReportsKeepTheirKeyOrders) {
    std::vector<SessionOutcome> one;
    one.push_back({UnreadSession{false, "g", "bad", std::nullopt}, std::nullopt});
    // The status is partial_failure even though the one session failed and nothing succeeded.
    // Distilling was asked for, but no session was synced, so analysis_requested is false.
    const SyncReport local = make_sync_report("codex", "/p", std::nullopt, true, true, one);
    EXPECT_EQ(local.to_json().dump(),
              R"({"status":"partial_failure","client":"codex","apply":true,"distill":true,"analysis_requested":false,)"
              R"("project_path":"/p","count":1,"created":0,"appended":0,"reconciled":0,"failed":1,"skipped":0,)"
              R"("unchanged":0,"results":[{"action":"failed","session_id":"g","error":"bad"}]})");
    // A report with a storage differs in more than that member: it has no project_path and no
    // skipped count, and unchanged comes before failed.
    const SyncReport cloud = make_sync_report("devin", std::nullopt, "devin-cloud-v3", false, false, {});
    EXPECT_EQ(cloud.to_json().dump(),
              R"({"status":"success","client":"devin","storage":"devin-cloud-v3","apply":false,"distill":false,)"
              R"("analysis_requested":false,"count":0,"created":0,"appended":0,"reconciled":0,"unchanged":0,)"
              R"("failed":0,"results":[]})");
    // The same outcomes with distill on and off, so the flag alone makes the difference. Together
    // with the local report above this shows that both a synced session and the flag are needed.
    EXPECT_TRUE(make_sync_report("codex", "/p", std::nullopt, true, true, mixed_outcomes()).analysis_requested());
    EXPECT_FALSE(make_sync_report("codex", "/p", std::nullopt, true, false, mixed_outcomes()).analysis_requested());
}

// Runs the end of a sync against the fake server and captures what is printed. The environment
// points the context at the server's address, and the parts handed over are pointers to the
// fixture's members, which outlive each call.
struct FinishTest : ::testing::Test {
    // The result is false when an applied sync had failed sessions. The json flag goes into the
    // context, while hook is passed to the function itself.
    bool finish(const SyncReport& report, bool json, bool hook = false) {
        MapEnv env{{"TOLV_API_URL", server.base_url()}};
        Context context(RunParts{&streams.io, &env, &clock, &fs, server.transport()}, json, std::nullopt,
                        {"threads", "sync"});
        return finish_sync_report(context, report, "S", hook);
    }

    FakeServer server;
    test::CapturedStreams streams;
    test::ManualClock clock;
    test::MemoryFileSystem fs;
};

TEST_F(FinishTest, AnAppliedSyncReportsItsCompletion) {
    server.on("POST", "/threads/history-sync/completed", FakeReply::json(200, {{"event_id", "e1"}}));
    const SyncReport report = make_sync_report("codex", "/p", std::nullopt, true, false, mixed_outcomes());
    // False because two sessions failed. The completion is sent all the same.
    EXPECT_FALSE(finish(report, true));
    // Created threads' messages, then those added to threads that took some.
    EXPECT_EQ(server.only_request().body,
              R"({"client":"codex","imported_count":3,"imported_message_count":7,"created_count":1,)"
              R"("updated_count":2,"failed_count":2,"space_id":"S"})");
    // The server's reply is put into the printed report as timeline_event. The count of 9 covers
    // all outcomes, including the ready one that no counter holds.
    const Json printed = Json::parse(streams.out.str());
    EXPECT_EQ(printed["timeline_event"].dump(), R"({"event_id":"e1"})");
    EXPECT_EQ(printed["count"], 9);
}

TEST_F(FinishTest, NothingIsReportedWithoutThreadsSyncedOrForAPreview) {
    std::vector<SessionOutcome> unchanged;
    unchanged.push_back({pushed(PushAction::Unchanged, 3, 0), "e"});
    // The sync was applied, but its one thread was unchanged, so there is no completion to send.
    EXPECT_TRUE(finish(make_sync_report("codex", "/p", std::nullopt, true, false, unchanged), false));
    // A preview sends nothing even with created and appended outcomes in the report, and it
    // returns true despite the two failed sessions.
    EXPECT_TRUE(finish(make_sync_report("codex", "/p", std::nullopt, false, false, mixed_outcomes()), false));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(streams.out.str(), "");
}

TEST_F(FinishTest, AHookPrintsNothingButStillReports) {
    // The completion call fails here. That must not throw out of the function, since the sync
    // itself is already done.
    server.on("POST", "/threads/history-sync/completed", FakeReply::json(500, {{"detail", "down"}}));
    // The context asks for JSON, yet as a hook the function writes nothing to standard output. The
    // result is still false, as in the first test with the same outcomes.
    EXPECT_FALSE(finish(make_sync_report("codex", "/p", std::nullopt, true, false, mixed_outcomes()), true, true));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(streams.out.str(), "");
}

}  // namespace
}  // namespace tolv
