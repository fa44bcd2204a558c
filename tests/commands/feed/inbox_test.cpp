// `feed inbox` in process against the fake memory server, with the Memory Health and repair blocks it
// shows: which requests go out, the text report in its cases, and the fixed JSON object for agents.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "commands/feed/health.h"
#include "core/output/text_out.h"
#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::RunResult;

const char* const kEvents = "/agent/feed/events";
const char* const kHealthPlan = "/agent/trigger/memory-cleanup/plan";
const char* const kRepairPlan = "/agent/trigger/kg-extraction/plan";

std::string health_block(const Json& plan) {
    std::ostringstream stream;
    TextOut out(stream, false, 0);
    print_memory_health(out, memory_health_from_plan(plan));
    return stream.str();
}

std::string repair_block(const Json& plan) {
    std::ostringstream stream;
    TextOut out(stream, false, 0);
    print_kg_repair(out, kg_repair_counts_from_plan(plan));
    return stream.str();
}

TEST(FeedHealthTest, MemoryHealthBlocks) {
    struct Case {
        Json plan;
        std::string block;
    };
    const std::string cleanup =
        "  cleanup review: 40 older memories may need review; low-risk archive still uses the bounded autonomous "
        "lane\n";
    const std::vector<Case> cases = {
        {{{"governance", {{"relation_review_backlog_count", 12}}}, {"catch_up", {{"active", true}}}},
         "Memory Health\n  catch-up running: 12 relationship reviews remaining, target 3 day(s)\n"
         "  stop: tolv feed catchup --horizon off\n\n"},
        {{{"governance", {{"relation_review_backlog_count", 12}}}, {"catch_up", {{"active", true}, {"target_days", 7}}}},
         "Memory Health\n  catch-up running: 12 relationship reviews remaining, target 7 day(s)\n"
         "  stop: tolv feed catchup --horizon off\n\n"},
        {{{"governance", {{"relation_review_backlog_count", 12}}}, {"catch_up", {{"active", false}}}},
         "Memory Health\n  backlog: 12 relationship reviews can be caught up without opening the app\n"
         "  start: tolv feed catchup --horizon 3\n  faster: tolv feed catchup --horizon today\n\n"},
        {{{"catch_up", {{"remaining", 5}}}},
         "Memory Health\n  backlog: 5 relationship reviews can be caught up without opening the app\n"
         "  start: tolv feed catchup --horizon 3\n  faster: tolv feed catchup --horizon today\n\n"},
        {{{"governance", {{"relation_review_backlog_count", -2}}}, {"catch_up", {{"remaining", 5}}}}, ""},
        {{{"plan", {{"candidate_count", 40}}}}, "Memory Health\n" + cleanup + "\n"},
        {{{"plan", {{"candidate_count", 3.0}}}}, ""},
        {{{"catch_up", {{"active", true}}}, {"plan", {{"candidate_count", 40}}}},
         "Memory Health\n  catch-up is active but no relationship-review backlog is currently visible\n"
         "  stop: tolv feed catchup --horizon off\n" + cleanup + "\n"},
        {Json::array(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plan.dump());
        EXPECT_EQ(health_block(c.plan), c.block);
    }
    EXPECT_EQ(memory_health_from_plan(Json{{"governance", {{"relation_review_backlog_count", -2}}}}).relation_backlog, -2);
}

TEST(FeedHealthTest, RepairBlocks) {
    const std::string manual_only =
        "Kdiredava Graph repair\n  dead-lettered memories: 9 (0 selectable in the next bounded wave)\n"
        "  repair kinds: 9 manual\n  preview: tolv feed kg-repair\n\n";
    EXPECT_EQ(repair_block({{"plan", {{"dead_letter_count", 9}, {"selected_count", 0}, {"repair_counts", {{"manual_review", 9}}}}}}),
              manual_only);
    EXPECT_EQ(repair_block({{"dead_letter_count", 9}, {"selected_count", 0}, {"repair_counts", {{"manual_review", 9}}}}),
              manual_only);
    EXPECT_EQ(repair_block({{"plan", nullptr}, {"dead_letter_count", 9}}), "");
    EXPECT_EQ(repair_block({{"dead_letter_count", 4},
                            {"selected_count", 2},
                            {"repair_counts",
                             {{"model_incompatible", 1}, {"provider_stream_decode", 2}, {"provider_transient", 3},
                              {"manual_review", 0}}}}),
              "Kdiredava Graph repair\n  dead-lettered memories: 4 (2 selectable in the next bounded wave)\n"
              "  repair kinds: 1 model/lane, 2 provider stream, 3 transient provider\n"
              "  preview: tolv feed kg-repair\n  run:     tolv feed kg-repair --run\n\n");
    EXPECT_EQ(repair_block({{"dead_letter_count", 1}}),
              "Kdiredava Graph repair\n  dead-lettered memories: 1 (0 selectable in the next bounded wave)\n"
              "  preview: tolv feed kg-repair\n\n");
}

Json page(int count, Json total) {
    Json events = Json::array();
    for (int index = 0; index < count; ++index) {
        events.push_back({{"id", "e" + std::to_string(index)}, {"title", "T"}});
    }
    Json reply = {{"events", events}};
    if (!total.is_null()) {
        reply["total"] = total;
    }
    return reply;
}

std::string blocks_of(int count) {
    std::string text;
    for (int index = 0; index < count; ++index) {
        text += "T\n  event: e" + std::to_string(index) + "\n  type: review  created: \n  actions: \n\n";
    }
    return text;
}

const std::string kReviewNext =
    "  inspect reviews: tolv feed reviews\n"
    "  preview graph:   tolv feed resolve <event_id> --action <graph_action> --preview\n"
    "  confirm graph:   tolv feed resolve <event_id> --action <action> --plan-id <reviewed_plan_id>\n"
    "  raw evidence:    tolv fs ls /feed/pending\n";
const std::string kRepairNext = "  preview KG repair: tolv feed kg-repair\n  run KG repair:     tolv feed kg-repair --run\n";
const std::string kNoItems = "No Feed inbox items. Orvane will keep running gentle background maintenance.\n";

TEST(FeedInboxTest, ReviewsHealthAndRepairWithTheirNextCommands) {
    FakeServer server;
    server.on("GET", kEvents, FakeReply::json(200, page(3, 8)));
    server.on("GET", kHealthPlan,
              FakeReply::json(200, {{"governance", {{"relation_review_backlog_count", 2}}}}));
    server.on("GET", kRepairPlan, FakeReply::json(200, {{"dead_letter_count", 1}, {"selected_count", 1}}));
    const RunResult run = test::run_against(server, {"feed", "inbox", "-n", "3", "--space-id", "abc"});
    ASSERT_EQ(run.code, 0) << run.err;
    // An exact Space ID scopes the inbox: the global plans are not asked for.
    EXPECT_EQ(run.out, "\nFeed Inbox\n\nMemory reviews (showing 3 of 8)\n\n" + blocks_of(3) +
                           "More reviews: tolv feed reviews -n 3 --offset 3 --space-id abc\n\n"
                           "Memory Health: global catch-up controls are hidden in a scoped inbox. Run `tolv feed "
                           "inbox` without a Space (no --space/--space-id, TOLV_SPACE and TOLV_SPACE_ID unset) for "
                           "the global status.\n\nNext:\n" + kReviewNext);
    server.allow_unused_replies();
    EXPECT_EQ(server.only_request().target,
              "/agent/feed/events?review_only=true&unresolved_only=true&last_n_days=365&limit=3&offset=0&"
              "include_total=true&space_id=abc");

    FakeServer global;
    global.on("GET", kEvents, FakeReply::json(200, page(3, 8)));
    global.on("GET", kHealthPlan, FakeReply::json(200, {{"governance", {{"relation_review_backlog_count", 2}}}}));
    global.on("GET", kRepairPlan, FakeReply::json(200, {{"dead_letter_count", 1}, {"selected_count", 1}}));
    const RunResult all = test::run_against(global, {"feed", "todo", "-n", "500"});
    ASSERT_EQ(all.code, 0) << all.err;
    EXPECT_EQ(all.out, "\nFeed Inbox\n\nMemory reviews (showing 3 of 8)\n\n" + blocks_of(3) +
                           "More reviews: tolv feed reviews -n 20 --offset 3\n\n"
                           "Memory Health\n  backlog: 2 relationship reviews can be caught up without opening the "
                           "app\n  start: tolv feed catchup --horizon 3\n  faster: tolv feed catchup --horizon today\n\n"
                           "Kdiredava Graph repair\n  dead-lettered memories: 1 (1 selectable in the next bounded "
                           "wave)\n  preview: tolv feed kg-repair\n  run:     tolv feed kg-repair --run\n\n"
                           "Next:\n" + kReviewNext +
                           "  catch up health: tolv feed catchup --horizon 3\n  stop catch-up:   tolv feed catchup "
                           "--horizon off\n" + kRepairNext);
    const auto requests = global.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].query_value("limit"), "20");
    EXPECT_EQ(requests[1].target, "/agent/trigger/memory-cleanup/plan?limit=1&scan_limit=500");
    EXPECT_EQ(requests[2].target,
              "/agent/trigger/kg-extraction/plan?repair_dead_letters=true&scan_limit=500&batch_size=5");
    EXPECT_FALSE(requests[1].header("x-tolv-space-id-encoded").has_value());
}

TEST(FeedInboxTest, TheTextReportInItsCases) {
    struct Case {
        std::string what;
        std::vector<std::string> args;
        Json events;
        int health_status;  // 0: not asked, else the reply's status
        Json health;
        int repair_status;
        Json repair;
        std::string tail;   // after the heading
    };
    const Json quiet = {{"governance", {{"relation_review_backlog_count", 0}}}};
    const std::vector<Case> cases = {
        {"no health, no reviews", {"--no-health"}, page(0, 0), 0, nullptr, 0, nullptr,
         "Memory reviews: none pending.\n\n" + kNoItems},
        {"nothing to do", {}, page(0, 0), 200, quiet, 200, Json::object(),
         "Memory reviews: none pending.\n\nMemory Health: no catch-up needed.\n\n" + kNoItems},
        {"health unavailable, repair needed", {}, page(0, 4), 500, nullptr, 200, {{"dead_letter_count", 2}},
         "Memory reviews: none on this page; 4 pending in total.\n\nMemory Health: unavailable from this server.\n\n"
         "Kdiredava Graph repair\n  dead-lettered memories: 2 (0 selectable in the next bounded wave)\n"
         "  preview: tolv feed kg-repair\n\nNext:\n" + kRepairNext},
        {"both plans fail", {}, page(0, 0), 404, nullptr, 500, nullptr,
         "Memory reviews: none pending.\n\nMemory Health: unavailable from this server.\n\nNo pending Memory reviews. "
         "Memory Health status is unknown; try `tolv feed inbox --no-health` if you only need review items.\n"},
        {"cleanup only", {}, page(0, 0), 200, {{"plan", {{"candidate_count", 1}}}}, 200, Json::object(),
         "Memory reviews: none pending.\n\nMemory Health\n  cleanup review: 1 older memories may need review; "
         "low-risk archive still uses the bounded autonomous lane\n\nNext:\n"},
        {"more on the page than the total", {"--no-health"}, page(3, 2), 0, nullptr, 0, nullptr,
         "Memory reviews (2)\n\n" + blocks_of(3) + "Next:\n" + kReviewNext},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server;
        server.on("GET", kEvents, FakeReply::json(200, c.events));
        if (c.health_status != 0) {
            server.on("GET", kHealthPlan, FakeReply::json(c.health_status, c.health));
        }
        if (c.repair_status != 0) {
            server.on("GET", kRepairPlan, FakeReply::json(c.repair_status, c.repair));
        }
        std::vector<std::string> args = {"feed", "inbox"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult run = test::run_against(server, args);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, "\nFeed Inbox\n\n" + c.tail);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(server.requests().size(), c.health_status == 0 ? 1u : 3u);
    }
}

TEST(FeedInboxTest, AScopedInboxWithoutReviewsEndsWithItsHealthLine) {
    FakeServer server;
    server.on("GET", "/spaces", FakeReply::json(200, {{"spaces", {{{"id", "sp-1"}, {"name", "Team"}}}}}));
    server.on("GET", kEvents, FakeReply::json(200, page(0, 0)));
    const RunResult run = test::run_against(server, {"feed", "inbox", "--space", "Team"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out,
              "\nFeed Inbox\n\nMemory reviews: none pending.\n\nMemory Health: global catch-up controls are hidden in "
              "a scoped inbox. Run `tolv feed inbox` without a Space (no --space/--space-id, TOLV_SPACE and "
              "TOLV_SPACE_ID unset) for the global status.\n\n");
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].query_value("space_id"), "sp-1");
}

const std::string kFixedTail =
    R"("commands":{"show_inbox":"tolv feed inbox","list_reviews":"tolv feed reviews",)"
    R"("preview_review":"tolv feed resolve <event_id> --action <graph_action> --preview",)"
    R"("resolve_review":"tolv feed resolve <event_id> --action <graph_action> --plan-id <reviewed_plan_id>",)"
    R"("start_memory_health_catchup":"tolv feed catchup --horizon 3",)"
    R"("stop_memory_health_catchup":"tolv feed catchup --horizon off","preview_kg_repair":"tolv feed kg-repair",)"
    R"("run_kg_repair":"tolv feed kg-repair --run"},"zaz":{"pending_reviews":"/feed/pending"},)"
    R"("mcp_tools":{"list_reviews":"list_timeline_reviews","resolve_review":"resolve_timeline_review",)"
    R"("memory_health_catchup":"trigger_memory_catchup",)"
    R"("kg_repair":"extract_kdiredava_graph { repair_dead_letters: true }"}})";

TEST(FeedInboxTest, JsonIsTheFixedObject) {
    FakeServer server;
    server.on("GET", kEvents, FakeReply::json(200, page(1, nullptr)));
    const RunResult run = test::run_against(server, {"--json", "feed", "inbox", "--no-health"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Json::parse(run.out).dump(),
              R"({"reviews":[{"id":"e0","title":"T"}],"review_count":1,"returned_review_count":1,"review_limit":20,)"
              R"("review_offset":0,"review_has_more":false,"health":null,"health_status":"skipped",)"
              R"("health_attention":null,"kg_repair":null,"kg_repair_attention":null,"attention_count":1,)" +
                  kFixedTail);
    EXPECT_EQ(server.requests().size(), 1u);

    FakeServer full;
    const Json health = {{"governance", {{"relation_review_backlog_count", 3}}}, {"catch_up", {{"active", true}}}};
    full.on("GET", kEvents, FakeReply::json(200, page(0, 5)));
    full.on("GET", kHealthPlan, FakeReply::json(200, health));
    full.on("GET", kRepairPlan, FakeReply::json(200, {{"plan", {{"dead_letter_count", 0}}}}));
    const RunResult both = test::run_against(full, {"--json", "feed", "inbox", "-n", "0"});
    ASSERT_EQ(both.code, 0) << both.err;
    EXPECT_EQ(Json::parse(both.out).dump(),
              R"({"reviews":[],"review_count":5,"returned_review_count":0,"review_limit":1,)"
              R"("review_offset":0,"review_has_more":true,"health":)" + health.dump() +
                  R"(,"health_status":"available","health_attention":{"relation_backlog":3,"cleanup_candidates":0,)"
                  R"("catchup_active":true,"catchup_target_days":null},"kg_repair":{"plan":{"dead_letter_count":0}},)"
                  R"("kg_repair_attention":{"dead_letter_count":0,"selected_count":0,"model_incompatible":0,)"
                  R"("provider_stream_decode":0,"provider_transient":0,"manual_review":0},"attention_count":6,)" +
                  kFixedTail);

    FakeServer failing;
    failing.on("GET", kEvents, FakeReply::json(200, page(0, 0)));
    failing.on("GET", kHealthPlan, FakeReply::json(500, Json::object()));
    failing.on("GET", kRepairPlan, FakeReply::json(200, {{"dead_letter_count", 2}}));
    const Json unavailable = Json::parse(test::run_against(failing, {"--json", "feed", "inbox"}).out);
    EXPECT_EQ(unavailable["health_status"], "unavailable");
    EXPECT_EQ(unavailable["attention_count"], 1);

    // A total at the top of the signed range still counts both attentions, exactly.
    FakeServer huge;
    huge.on("GET", kEvents, FakeReply::json(200, {{"events", Json::array()}, {"total", INT64_MAX}}));
    huge.on("GET", kHealthPlan, FakeReply::json(200, health));
    huge.on("GET", kRepairPlan, FakeReply::json(200, {{"dead_letter_count", 2}}));
    const RunResult top = test::run_against(huge, {"--json", "feed", "inbox"});
    ASSERT_EQ(top.code, 0) << top.err;
    EXPECT_NE(top.out.find("\"attention_count\": 9223372036854775809,"), std::string::npos) << top.out;
}

TEST(FeedInboxTest, AFailedReviewRequestEndsTheCommand) {
    FakeServer server;
    server.on("GET", kEvents, FakeReply::json(503, {{"detail", "busy"}}));
    const RunResult run = test::run_against(server, {"feed", "inbox"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("busy"), std::string::npos) << run.err;
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace tolv
