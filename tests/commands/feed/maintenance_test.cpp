// `feed catchup` and `feed kg-repair` in process against the fake memory server: the requests they
// send, what they report in text and JSON, and when nothing is queued.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::RunResult;

const char* const kCatchup = "/agent/trigger/memory-catchup";
const char* const kMaintenanceRepairPlan = "/agent/trigger/kg-extraction/plan";
const char* const kRepair = "/agent/trigger/kg-extraction";
const std::string kStopped =
    "Memory Health catch-up stopped. Orvane will continue the gentle default maintenance cadence.\n";
const std::string kNothing = "No Kdiredava Graph dead-letter memories need repair right now.\n";

TEST(FeedCatchupTest, PostsTheHorizonAndReportsTheLane) {
    struct Case {
        std::vector<std::string> options;
        std::string horizon;
        Json reply;
        std::string out;
    };
    const std::string progress = "Check progress: tolv feed inbox\n";
    const std::vector<Case> cases = {
        {{}, "7", {{"catch_up", {{"active", true}, {"target_days", 2.5}}}},
         "Memory Health catch-up planned; target: 3 day(s).\n" + progress},
        {{"--horizon", "3"}, "3", {{"status", "scheduled"}, {"catch_up", {{"active", true}, {"target_days", 3}}}},
         "Memory Health catch-up scheduled; target: 3 day(s).\n" + progress},
        {{"--horizon", "today"}, "today", {{"status", ""}, {"catch_up", {{"active", true}, {"target_days", -1}}}},
         "Memory Health catch-up ; target: -1 day(s).\n" + progress},
        {{"--horizon", "today"}, "today", {{"status", 5}, {"catch_up", {{"active", true}}}},
         "Memory Health catch-up planned; target: 3 day(s).\n" + progress},
        {{"--horizon", "off"}, "off", {{"catch_up", {{"active", false}}}}, kStopped},
        {{}, "7", {{"status", "running"}, {"catch_up", {{"active", "true"}, {"target_days", 7}}}}, kStopped},
        {{}, "7", Json::object(), kStopped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.dump());
        FakeServer server;
        server.on("POST", kCatchup, FakeReply::json(200, c.reply));
        std::vector<std::string> args = {"feed", "catchup"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult run = test::run_against(server, args);
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
        const auto request = server.only_request();
        EXPECT_EQ(request.target, kCatchup);
        EXPECT_EQ(request.body, R"({"horizon":")" + c.horizon + R"("})");
        EXPECT_FALSE(request.header("x-tolv-space-id-encoded").has_value());
    }
}

TEST(FeedCatchupTest, JsonIsTheReplyAndAFailureEndsTheCommand) {
    FakeServer server;
    const Json reply = {{"catch_up", {{"target_days", 7}, {"active", true}}}, {"extra", {1, 2}}};
    server.on("POST", kCatchup, FakeReply::json(200, reply));
    const RunResult run = test::run_against(server, {"--json", "feed", "catchup"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Json::parse(run.out).dump(), reply.dump());

    // What is read of the reply has its fallbacks: a blank one is printed as the null it reads as.
    FakeServer blank;
    blank.on("POST", kCatchup, FakeReply::empty(200));
    const RunResult empty = test::run_against(blank, {"feed", "catchup", "--json"});
    ASSERT_EQ(empty.code, 0) << empty.err;
    EXPECT_EQ(empty.out, "null\n");

    FakeServer failing;
    failing.on("POST", kCatchup, FakeReply::json(503, {{"detail", "maintenance paused"}}));
    const RunResult failed = test::run_against(failing, {"feed", "catchup", "--horizon", "off"});
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_NE(failed.err.find("maintenance paused"), std::string::npos) << failed.err;
}

Json plan(int dead, int selected) {
    return {{"plan", {{"dead_letter_count", dead}, {"selected_count", selected}}}};
}

const std::string kPlanTarget =
    "/agent/trigger/kg-extraction/plan?repair_dead_letters=true&scan_limit=500&batch_size=5";
const std::string kQueueTarget =
    "/agent/trigger/kg-extraction?backfill=true&repair_dead_letters=true&scan_limit=500&batch_size=5";

TEST(FeedKgRepairTest, PreviewShowsThePlanOnly) {
    const std::string nine_of_none =
        "Kdiredava Graph repair\n  dead-lettered memories: 9 (0 selectable in the next bounded wave)\n"
        "  preview: tolv feed kg-repair\n\n";
    const std::string preview_lines =
        "This was a preview only. Queue one bounded repair wave with:\n  tolv feed kg-repair --run\n";
    struct Case {
        Json plan;
        std::string out;
    };
    const std::vector<Case> cases = {
        {plan(0, 0), kNothing},
        {plan(9, 0), nine_of_none + preview_lines},
        {{{"dead_letter_count", 2}, {"selected_count", 2}},
         "Kdiredava Graph repair\n  dead-lettered memories: 2 (2 selectable in the next bounded wave)\n"
         "  preview: tolv feed kg-repair\n  run:     tolv feed kg-repair --run\n\n" + preview_lines},
        {Json::array({1, 2}), kNothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plan.dump());
        FakeServer server;
        server.on("GET", kMaintenanceRepairPlan, FakeReply::json(200, c.plan));
        const RunResult run = test::run_against(server, {"feed", "kg-repair"});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(server.only_request().target, kPlanTarget);
    }

    FakeServer json;
    json.on("GET", kMaintenanceRepairPlan, FakeReply::json(200, plan(9, 0)));
    const RunResult as_json = test::run_against(json, {"--json", "feed", "kg-reindex", "--scan-limit", "7"});
    ASSERT_EQ(as_json.code, 0) << as_json.err;
    EXPECT_EQ(Json::parse(as_json.out), plan(9, 0));
    EXPECT_EQ(json.only_request().target,
              "/agent/trigger/kg-extraction/plan?repair_dead_letters=true&scan_limit=7&batch_size=5");
}

TEST(FeedKgRepairTest, RunWithNothingSelectableQueuesNothing) {
    struct Case {
        Json plan;
        std::string out;
    };
    const std::vector<Case> cases = {
        {plan(0, 0), kNothing},
        {plan(9, 0),
         "Found 9 Kdiredava Graph dead-letter memories, but none are selectable in this bounded repair wave.\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("GET", kMaintenanceRepairPlan, FakeReply::json(200, c.plan));
        const RunResult run = test::run_against(server, {"feed", "kg-repair", "--run"});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(server.only_request().method, "GET");
    }

    FakeServer json;
    json.on("GET", kMaintenanceRepairPlan, FakeReply::json(200, plan(9, 0)));
    const RunResult as_json = test::run_against(json, {"--json", "feed", "kg-repair", "--run"});
    ASSERT_EQ(as_json.code, 0) << as_json.err;
    EXPECT_EQ(Json::parse(as_json.out).dump(),
              R"({"queued":false,"reason":"no_selectable_dead_letters","plan":)" + plan(9, 0).dump() + "}");
    EXPECT_EQ(json.requests().size(), 1u);
}

TEST(FeedKgRepairTest, RunQueuesOneWaveAndReportsTheStatus) {
    struct Case {
        std::string what;
        Json reply;
        int code;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"queued without an address", {{"status", "queued"}, {"job_id", "job-9"}}, 0,
         "Queued a bounded Kdiredava Graph repair wave for up to 5 dead-letter memories.\n"
         "Check progress: tolv feed inbox\n"},
        {"queued with an address", {{"status", "queued"}, {"status_url", "/agent/jobs/job-9"}}, 0,
         "Queued a bounded Kdiredava Graph repair wave for up to 5 dead-letter memories.\n"
         "Check repair status: /agent/jobs/job-9\n"},
        {"already queued", {{"status", "already_queued"}, {"status_url", "/agent/jobs/job-8"}}, 0,
         "A bounded Kdiredava Graph repair wave is already queued or running.\n"
         "Check repair status: /agent/jobs/job-8\n"},
        {"an address with a password", {{"status", "queued"}, {"status_url", "https://ops:hunter2@jobs.example/j/9"}},
         0,
         "Queued a bounded Kdiredava Graph repair wave for up to 5 dead-letter memories.\n"
         "Check repair status: https://***@jobs.example/j/9\n"},
        {"already queued without an address", {{"status", "already_queued"}, {"status_url", 3}}, 0,
         "A bounded Kdiredava Graph repair wave is already queued or running.\n"},
        {"refused with a detail", {{"status", "disabled"}, {"detail", "graph extraction is off"}}, 1,
         "Kdiredava Graph repair was not queued: disabled\ngraph extraction is off\n"},
        {"no status", {{"detail", 42}}, 1, "Kdiredava Graph repair was not queued: unknown\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server;
        server.on("GET", kMaintenanceRepairPlan, FakeReply::json(200, plan(12, 5)));
        server.on("POST", kRepair, FakeReply::json(200, c.reply));
        const RunResult run = test::run_against(server, {"feed", "kg-repair", "--run"});
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].target, kPlanTarget);
        EXPECT_EQ(requests[1].method, "POST");
        EXPECT_EQ(requests[1].target, kQueueTarget);
        EXPECT_EQ(requests[1].body, "{}");
    }
}

TEST(FeedKgRepairTest, RunInJsonCarriesPlanAndTrigger) {
    FakeServer server;
    server.on("GET", kMaintenanceRepairPlan, FakeReply::json(200, plan(12, 5)));
    server.on("POST", kRepair, FakeReply::json(200, {{"status", "queued"}, {"job_id", 77}}));
    const RunResult run =
        test::run_against(server, {"--json", "feed", "kg-repair", "--run", "--scan-limit", "200", "--batch-size", "25"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Json::parse(run.out).dump(),
              R"({"queued":true,"status":"queued","job_id":77,"status_url":null,"plan":)" + plan(12, 5).dump() +
                  R"(,"trigger":{"status":"queued","job_id":77}})");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target,
              "/agent/trigger/kg-extraction/plan?repair_dead_letters=true&scan_limit=200&batch_size=25");
    EXPECT_EQ(requests[1].target,
              "/agent/trigger/kg-extraction?backfill=true&repair_dead_letters=true&scan_limit=200&batch_size=25");

    FakeServer refused;
    refused.on("GET", kMaintenanceRepairPlan, FakeReply::json(200, plan(12, 5)));
    refused.on("POST", kRepair, FakeReply::json(200, {{"status", 1}}));
    const RunResult not_queued = test::run_against(refused, {"--json", "feed", "kg-repair", "--run"});
    EXPECT_EQ(not_queued.code, 1);
    EXPECT_EQ(Json::parse(not_queued.out).dump(),
              R"({"queued":false,"status":"unknown","job_id":null,"status_url":null,"plan":)" + plan(12, 5).dump() +
                  R"(,"trigger":{"status":1}})");
}

TEST(FeedKgRepairTest, AFailedRequestEndsTheCommandSilently) {
    FakeServer plan_fails;
    plan_fails.on("GET", kMaintenanceRepairPlan, FakeReply::json(500, {{"detail", "plan broke"}}));
    const RunResult no_plan = test::run_against(plan_fails, {"feed", "kg-repair", "--run"});
    EXPECT_EQ(no_plan.code, 1);
    EXPECT_EQ(no_plan.out, "");
    EXPECT_NE(no_plan.err.find("plan broke"), std::string::npos) << no_plan.err;
    EXPECT_EQ(plan_fails.requests().size(), 1u);

    FakeServer queue_fails;
    queue_fails.on("GET", kMaintenanceRepairPlan, FakeReply::json(200, plan(3, 3)));
    queue_fails.on("POST", kRepair, FakeReply::json(409, {{"detail", "busy"}}));
    const RunResult no_queue = test::run_against(queue_fails, {"--json", "feed", "kg-repair", "--run"});
    EXPECT_EQ(no_queue.code, 1);
    EXPECT_EQ(no_queue.out, "");
    EXPECT_NE(no_queue.err.find("busy"), std::string::npos) << no_queue.err;
}

}  // namespace
}  // namespace tolv
