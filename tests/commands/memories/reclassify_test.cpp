// `memories reclassify-types`: the trigger end to end, the wait in process with a clock that does not
// really wait.
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands/memories/reclassify_run.h"
#include "commands/memories/reclassify_summary.h"
#include "commands/memories/reclassify_wait.h"
#include "core/api/api_client.h"
#include "core/env.h"
#include "core/error.h"
#include "core/streams.h"
#include "support/captured_streams.h"
#include "fake_server/fake_server.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using namespace std::chrono_literals;

constexpr const char* kTrigger = "/agent/trigger/unit-type-reclassification";
constexpr const char* kFeed = "/agent/feed/events";

test::RunResult run_reclassify(const FakeServer& server, std::vector<std::string> args,
                               std::map<std::string, std::string> env = {}) {
    args.insert(args.begin(), {"memories", "reclassify-types"});
    test::RunOptions options;
    options.env = std::move(env);
    options.env["TOLV_API_URL"] = server.base_url();
    return test::run_tolv(args, options);
}

Json result_event(const Json& request_id,
                  const Json& counters = {{"dry_run", true}, {"reviewed", 40}, {"changed", 3}}) {
    Json metadata = {{"task_type", "unit_type_reclassification"}, {"request_id", request_id}};
    metadata.update(counters);
    return {{"id", "e1"}, {"metadata", metadata}};
}

Json feed(std::vector<Json> events) {
    return {{"events", events}};
}

struct TriggerCase {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    const char* reply;
    const char* body;
    std::string out;
};

TEST(MemoriesReclassifyTest, TriggerBodiesAndQueuedLines) {
    const std::vector<TriggerCase> cases = {
        {"defaults",
         {},
         {},
         R"({"status": "queued", "request_id": "r1"})",
         R"({"limit": 50, "scan_limit": 250, "min_confidence": 0.78, "dry_run": true})",
         "Queued: Unit type review (dry run) is queued. limit=50, scan_limit=250\n"},
        {"default Space from the environment",
         {},
         {{"TOLV_SPACE_ID", "s-env"}},
         R"({"status": "queued"})",
         R"({"limit": 50, "scan_limit": 250, "min_confidence": 0.78, "dry_run": true, "space_id": "s-env"})",
         "Queued: Unit type review (dry run) is queued. limit=50, scan_limit=250\n"},
        {"full scan wins over --limit; the reply's limits are shown",
         {"--full-scan", "--limit", "7", "--apply", "--space-id", "S"},
         {},
         R"({"status": "running", "limit": 400, "scan_limit": 4000.5})",
         R"({"limit": 500, "scan_limit": 5000, "min_confidence": 0.78, "dry_run": false, "space_id": "S"})",
         "Queued: Unit type review (apply) is running. limit=400, scan_limit=5000\n"},
        {"filters",
         {"--unit-type", "fact", "--unit-type", "decision", "--target-type", "plan", "--min-confidence", "0.5"},
         {},
         "{}",
         R"({"limit": 50, "scan_limit": 250, "min_confidence": 0.5, "dry_run": true,
             "unit_types": ["fact", "decision"], "target_unit_types": ["plan"]})",
         "Queued: Unit type review (dry run) is queued. limit=50, scan_limit=250, from=fact,decision to=plan\n"},
        {"only target types",
         {"--target-type", "plan", "--target-type", "event", "--limit", "3", "--scan-limit", "9"},
         {},
         "{}",
         R"({"limit": 3, "scan_limit": 9, "min_confidence": 0.78, "dry_run": true,
             "target_unit_types": ["plan", "event"]})",
         "Queued: Unit type review (dry run) is queued. limit=3, scan_limit=9, to=plan,event\n"},
        {"--wait without a queued status does not wait",
         {"--wait"},
         {},
         R"({"status": "running", "request_id": "r1"})",
         R"({"limit": 50, "scan_limit": 250, "min_confidence": 0.78, "dry_run": true})",
         "Queued: Unit type review (dry run) is running. limit=50, scan_limit=250\n"},
        {"--wait without a request id does not wait",
         {"--wait"},
         {},
         R"({"status": "queued", "request_id": 5})",
         R"({"limit": 50, "scan_limit": 250, "min_confidence": 0.78, "dry_run": true})",
         "Queued: Unit type review (dry run) is queued. limit=50, scan_limit=250\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server;
        server.on("POST", kTrigger, FakeReply::json(200, Json::parse(c.reply)));
        const auto run = run_reclassify(server, c.args, c.env);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(server.only_request().json(), Json::parse(c.body));
    }
}

TEST(MemoriesReclassifyTest, JsonWithoutWaitingPrintsTheReply) {
    FakeServer server;
    server.on("POST", kTrigger, FakeReply::json(200, {{"status", "queued"}, {"request_id", "r1"}}));
    const auto run = run_reclassify(server, {"--json"});
    EXPECT_EQ(run.out, "{\n  \"status\": \"queued\",\n  \"request_id\": \"r1\"\n}\n");
    EXPECT_EQ(run.code, 0);
}

// The result is already in the first poll, so the program itself never sleeps.
TEST(MemoriesReclassifyTest, WaitEndToEndFindsTheResultEvent) {
    FakeServer server;
    server.on("POST", kTrigger, FakeReply::json(200, {{"status", "queued"}, {"request_id", "r1"}}));
    server.on("GET", kFeed, FakeReply::json(200, feed({result_event("r1")})));
    const auto run = run_reclassify(server, {"--wait"});
    EXPECT_EQ(run.out,
              "Queued: Unit type review (dry run) is queued. limit=50, scan_limit=250\n"
              "Completed: reviewed=40, would update=3, skipped_target=0, low_confidence=0, errors=0\n");
    EXPECT_EQ(run.code, 0);
    const auto poll = server.requests_to("GET", kFeed).at(0);
    EXPECT_EQ(poll.query,
              (test::HeaderPairs{
                  {"event_type", "system_event"}, {"last_n_days", "1"}, {"limit", "25"}, {"include_total", "false"}}));

    const auto json = run_reclassify(server, {"--json", "--wait"});
    EXPECT_EQ(Json::parse(json.out), Json({{"request", {{"status", "queued"}, {"request_id", "r1"}}},
                                           {"event", result_event("r1")},
                                           {"result", result_event("r1")["metadata"]}}));
    EXPECT_EQ(json.code, 0);
}

// Time moves only when the handler sleeps.
class FakeClock final : public WaitClock {
public:
    TimePoint now() override { return m_now; }
    void sleep_for(Duration duration) override {
        m_sleeps.push_back(duration);
        m_now += duration;
    }
    const std::vector<Duration>& sleeps() const { return m_sleeps; }

private:
    TimePoint m_now{std::chrono::hours(1)};
    std::vector<Duration> m_sleeps;
};

test::InProcessRun run_in_process(const FakeServer& server, const cli::MemReclassifyArgs& args, bool json,
                                  FakeClock& clock) {
    MapEnv env;
    const ApiClient client = build_api_client(server.base_url(), "", env);
    return test::run_in_process([&](Streams& io) { run_reclassify_types(args, client, json, io, clock); });
}

cli::MemReclassifyArgs wait_args(double wait_timeout) {
    cli::MemReclassifyArgs args;
    args.limit = 50;
    args.scan_limit = 250;
    args.min_confidence = 0.78;
    args.wait = true;
    args.wait_timeout = wait_timeout;
    return args;
}

TEST(MemoriesReclassifyTest, WaitPollsEveryTwoSecondsUntilTheMatchingEvent) {
    FakeServer server;
    server.on("POST", kTrigger, FakeReply::json(200, {{"status", "queued"}, {"request_id", "r1"}}));
    server.on("GET", kFeed, FakeReply::json(200, feed({result_event("r2")})));  // another job
    server.on("GET", kFeed, FakeReply::json(500, {{"detail", "busy"}}));        // dropped silently
    server.on("GET", kFeed, FakeReply::text(200, "not json"));
    server.on("GET", kFeed, FakeReply::json(200, feed({result_event(1), {{"metadata", nullptr}}})));
    server.on("GET", kFeed,
              FakeReply::json(200, feed({{{"metadata", {{"task_type", "other"}, {"request_id", "r1"}}}},
                                         result_event("r1", {{"dry_run", false},
                                                             {"reviewed", 9},
                                                             {"changed", 2},
                                                             {"skipped_target_type", 1},
                                                             {"skipped_low_confidence", 4},
                                                             {"errors", 1}})})));
    FakeClock clock;
    const auto run = run_in_process(server, wait_args(120), false, clock);
    EXPECT_EQ(run.out,
              "Queued: Unit type review (dry run) is queued. limit=50, scan_limit=250\n"
              "Completed: reviewed=9, updated=2, skipped_target=1, low_confidence=4, errors=1\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(server.requests_to("GET", kFeed).size(), 5u);
    EXPECT_EQ(clock.sleeps(), std::vector<WaitClock::Duration>(4, std::chrono::seconds(2)));
    EXPECT_TRUE(server.all_replies_used());
}

struct TimeoutCase {
    const char* what;
    double wait_timeout;
    std::size_t polls;
    const char* seconds;
};

// Without the result the wait ends at the deadline (at least 1 s ahead) and exits 1.
TEST(MemoriesReclassifyTest, WaitEndsAtTheDeadline) {
    const std::vector<TimeoutCase> cases = {
        {"zero waits one second: one poll", 0, 1, "0"},
        {"negative", -3.4, 1, "-3"},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 1, "nan"},
        {"rounded to the nearest second", 5.5, 3, "6"},
        {"exactly at the deadline no poll follows", 4, 2, "4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server;
        server.on("POST", kTrigger, FakeReply::json(200, {{"status", "queued"}, {"request_id", "r1"}}));
        server.on("GET", kFeed, FakeReply::json(200, feed({})));
        FakeClock clock;
        const auto run = run_in_process(server, wait_args(c.wait_timeout), false, clock);
        EXPECT_EQ(run.out, std::string("Queued: Unit type review (dry run) is queued. limit=50, scan_limit=250\n"
                                       "Still Running: No result event after ") +
                               c.seconds + "s; check `tolv f --all`.\n");
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(server.requests_to("GET", kFeed).size(), c.polls);
    }

    FakeServer server;
    server.on("POST", kTrigger, FakeReply::json(200, {{"status", "queued"}, {"request_id", "r1"}}));
    server.on("GET", kFeed, FakeReply::json(200, {{"events", "none"}}));
    FakeClock clock;
    const auto json = run_in_process(server, wait_args(0), true, clock);
    EXPECT_EQ(json.out,
              "{\n  \"request\": {\n    \"status\": \"queued\",\n    \"request_id\": \"r1\"\n  },\n"
              "  \"event\": null,\n  \"result\": null\n}\n");
    EXPECT_EQ(json.code, 1);
}

TEST(MemoriesReclassifyTest, DeadlineIsClampedToTheClock) {
    const WaitClock::TimePoint start{std::chrono::hours(1)};
    const auto max = WaitClock::TimePoint::max();
    EXPECT_EQ(reclassify_wait_deadline(start, std::numeric_limits<double>::infinity()), max);
    EXPECT_EQ(reclassify_wait_deadline(start, 1e300), max);
    EXPECT_EQ(reclassify_wait_deadline(start, std::numeric_limits<double>::quiet_NaN()), start + 1s);
    EXPECT_EQ(reclassify_wait_deadline(start, -std::numeric_limits<double>::infinity()), start + 1s);
    EXPECT_EQ(reclassify_wait_deadline(start, 0.2), start + 1s);
    EXPECT_EQ(reclassify_wait_deadline(start, 120), start + 120s);
    EXPECT_EQ(reclassify_wait_deadline(max - 1s, 5), max);
}

TEST(MemoriesReclassifyTest, SummaryReadsCountersAsIntegers) {
    EXPECT_EQ(reclassification_summary(Json::object()),
              "reviewed=0, updated=0, skipped_target=0, low_confidence=0, errors=0");
    EXPECT_EQ(reclassification_summary({{"metadata", {{"dry_run", "true"}, {"reviewed", 2.5}, {"changed", -1}}}}),
              "reviewed=0, updated=-1, skipped_target=0, low_confidence=0, errors=0");
}

}  // namespace
}  // namespace tolv
