// `memories reclassify-types` in process: the trigger, and the wait on the run's clock, which moves
// only when the handler sleeps, so a whole poll runs without waiting.
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "fake_server/run_against.h"
#include "support/manual_clock.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using namespace std::chrono_literals;

constexpr const char* kTrigger = "/agent/trigger/unit-type-reclassification";
constexpr const char* kFeed = "/agent/feed/events";

// Runs the command without a replaced clock. It is meant for runs that end without sleeping: no
// --wait, a wait that does not start, or a result in the first poll. Anything that sleeps belongs
// in run_waiting.
test::RunResult run_reclassify(FakeServer& server, std::vector<std::string> args,
                               std::map<std::string, std::string> env = {}) {
    args.insert(args.begin(), {"memories", "reclassify-types"});
    test::RunOptions options;
    options.env = std::move(env);
    return test::run_against(server, args, options);
}

// `memories reclassify-types --wait` plus `args` on `clock`.
test::RunResult run_waiting(FakeServer& server, std::vector<std::string> args, Clock& clock) {
    args.insert(args.begin(), {"memories", "reclassify-types", "--wait"});
    test::LineOptions options;
    // This entry point takes a whole command line, so the server's address and transport are set
    // by hand here.
    options.env["TOLV_API_URL"] = server.base_url();
    options.transport = server.transport();
    // Borrowed, not owned: the caller's clock must live until the run returns, and the caller can
    // read its recorded sleeps afterwards.
    options.clock = &clock;
    return test::run_line(args, options);
}

// An event as the feed reports a finished run. The wait recognises it by task_type and request_id
// together. The id is taken as Json so a test can pass a number, which must not match.
Json result_event(const Json& request_id,
                  const Json& counters = {{"dry_run", true}, {"reviewed", 40}, {"changed", 3}}) {
    Json metadata = {{"task_type", "unit_type_reclassification"}, {"request_id", request_id}};
    // Merged into the metadata, next to the two matching keys. A counter of the same name as one
    // of those keys would replace it.
    metadata.update(counters);
    return {{"id", "e1"}, {"metadata", metadata}};
}

// Wraps the events as the feed endpoint does. An empty vector gives an empty array, which is a
// valid poll without news.
Json feed(std::vector<Json> events) {
    return {{"events", events}};
}

// One trigger call: `reply` is what the server answers and `body` what must have been sent, both
// as JSON text, and `out` is the queued line made from the two.
struct TriggerCase {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    const char* reply;
    const char* body;
    std::string out;
};

TEST(MemoriesReclassifyTest, TriggerBodiesAndQueuedLines) {
    // --full-scan sends 500 and 5000 and overrides --limit 7. The line prefers the integers in the
    // reply: 400 is shown, but 4000.5 is no integer, so the 5000 that was sent is shown. A reply
    // without a status reads as queued. --wait starts polling just for a queued status with a text
    // request id, so "running" or the number 5 ends the command at once, with exit code 0.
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
        // only_request also shows that the two --wait cases sent no poll, as the trigger was the
        // one request made.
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
    // "would update" appears because the event's dry_run is true. Counters missing from the event
    // are printed as 0.
    EXPECT_EQ(run.out,
              "Queued: Unit type review (dry run) is queued. limit=50, scan_limit=250\n"
              "Completed: reviewed=40, would update=3, skipped_target=0, low_confidence=0, errors=0\n");
    EXPECT_EQ(run.code, 0);
    const auto poll = server.requests_to("GET", kFeed).at(0);
    EXPECT_EQ(poll.query,
              (test::HeaderPairs{
                  {"event_type", "system_event"}, {"last_n_days", "1"}, {"limit", "25"}, {"include_total", "false"}}));

    // The same server serves its last replies again. The JSON form joins the trigger's reply, the
    // whole event and the event's metadata as "result", in one object and not as two outputs.
    const auto json = run_reclassify(server, {"--json", "--wait"});
    EXPECT_EQ(Json::parse(json.out), Json({{"request", {{"status", "queued"}, {"request_id", "r1"}}},
                                           {"event", result_event("r1")},
                                           {"result", result_event("r1")["metadata"]}}));
    EXPECT_EQ(json.code, 0);
}

// Four polls bring nothing usable and the fifth has the result. A failed or unreadable poll must
// not end the wait, because the job goes on running on the server.
TEST(MemoriesReclassifyTest, WaitPollsEveryTwoSecondsUntilTheMatchingEvent) {
    FakeServer server;
    server.on("POST", kTrigger, FakeReply::json(200, {{"status", "queued"}, {"request_id", "r1"}}));
    server.on("GET", kFeed, FakeReply::json(200, feed({result_event("r2")})));  // another job
    server.on("GET", kFeed, FakeReply::json(500, {{"detail", "busy"}}));        // dropped silently
    server.on("GET", kFeed, FakeReply::text(200, "not json"));
    // The number 1 as request id and a metadata of null are both passed over without an error.
    server.on("GET", kFeed, FakeReply::json(200, feed({result_event(1), {{"metadata", nullptr}}})));
    // The first event has the right request id but another task_type, so matching on the id alone
    // would pick the wrong one. The counters sit in the second event.
    server.on("GET", kFeed,
              FakeReply::json(200, feed({{{"metadata", {{"task_type", "other"}, {"request_id", "r1"}}}},
                                         result_event("r1", {{"dry_run", false},
                                                             {"reviewed", 9},
                                                             {"changed", 2},
                                                             {"skipped_target_type", 1},
                                                             {"skipped_low_confidence", 4},
                                                             {"errors", 1}})})));
    test::ManualClock clock;
    const auto run = run_waiting(server, {}, clock);
    EXPECT_EQ(run.out,
              "Queued: Unit type review (dry run) is queued. limit=50, scan_limit=250\n"
              "Completed: reviewed=9, updated=2, skipped_target=1, low_confidence=4, errors=1\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(server.requests_to("GET", kFeed).size(), 5u);
    // The first poll comes before any sleep, so five polls at 0, 2, 4, 6 and 8 seconds make four
    // sleeps.
    EXPECT_EQ(clock.sleeps(), std::vector<std::chrono::milliseconds>(4, 2s));
    EXPECT_TRUE(server.all_replies_used());
}

// `polls` counts the feed requests made before giving up. `seconds` is the number in the message,
// which is the value as given, rounded, and not the time really waited.
struct TimeoutCase {
    const char* what;
    const char* wait_timeout;
    std::size_t polls;
    const char* seconds;
};

// Without the result the wait ends at the deadline (at least 1 s ahead) and exits 1.
TEST(MemoriesReclassifyTest, WaitEndsAtTheDeadline) {
    // Polls fall at 0, 2, 4 seconds and so on, as long as the deadline is still ahead. 5.5 allows
    // three, at 0, 2 and 4. A deadline of 4 allows two, since the time 4 is no longer before it.
    // 120 allows sixty, the last at 118. Values below 1, negative ones and nan all wait one
    // second, which leaves room for the poll at 0.
    const std::vector<TimeoutCase> cases = {
        {"zero waits one second: one poll", "0", 1, "0"},
        {"below one second waits one second", "0.2", 1, "0"},
        {"negative", "-3.4", 1, "-3"},
        {"minus infinity", "-inf", 1, "-inf"},
        {"not a number", "nan", 1, "nan"},
        {"rounded to the nearest second", "5.5", 3, "6"},
        {"exactly at the deadline no poll follows", "4", 2, "4"},
        {"the default two minutes", "120", 60, "120"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server;
        server.on("POST", kTrigger, FakeReply::json(200, {{"status", "queued"}, {"request_id", "r1"}}));
        server.on("GET", kFeed, FakeReply::json(200, feed({})));
        test::ManualClock clock;
        // The "=" form keeps -3.4 and -inf from being read as options.
        const auto run = run_waiting(server, {std::string("--wait-timeout=") + c.wait_timeout}, clock);
        EXPECT_EQ(run.out, std::string("Queued: Unit type review (dry run) is queued. limit=50, scan_limit=250\n"
                                       "Still Running: No result event after ") +
                               c.seconds + "s; check `tolv f --all`.\n");
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(server.requests_to("GET", kFeed).size(), c.polls);
    }

    FakeServer server;
    server.on("POST", kTrigger, FakeReply::json(200, {{"status", "queued"}, {"request_id", "r1"}}));
    // An "events" that is not an array counts as a poll without events. The JSON form then prints
    // null for event and result, and exits with 1 like the text form.
    server.on("GET", kFeed, FakeReply::json(200, {{"events", "none"}}));
    test::ManualClock clock;
    const auto json = run_waiting(server, {"--json", "--wait-timeout", "0"}, clock);
    EXPECT_EQ(json.out,
              "{\n  \"request\": {\n    \"status\": \"queued\",\n    \"request_id\": \"r1\"\n  },\n"
              "  \"event\": null,\n  \"result\": null\n}\n");
    EXPECT_EQ(json.code, 1);
}

// A wait longer than the clock can count waits until the result: it never ends before it began.
TEST(MemoriesReclassifyTest, AnEndlessWaitLastsUntilTheResult) {
    // "inf" is no finite number of seconds and 1e300 is finite but far beyond the clock's range.
    // Converted without a bound, either could give a deadline in the past; here three polls must
    // still happen.
    for (const char* wait_timeout : {"inf", "1e300"}) {
        SCOPED_TRACE(wait_timeout);
        FakeServer server;
        server.on("POST", kTrigger, FakeReply::json(200, {{"status", "queued"}, {"request_id", "r1"}}));
        server.on("GET", kFeed, FakeReply::json(200, feed({})));
        server.on("GET", kFeed, FakeReply::json(200, feed({})));
        server.on("GET", kFeed, FakeReply::json(200, feed({result_event("r1")})));
        test::ManualClock clock;
        const auto run = run_waiting(server, {"--wait-timeout", wait_timeout}, clock);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(server.requests_to("GET", kFeed).size(), 3u);
        EXPECT_EQ(clock.sleeps(), std::vector<std::chrono::milliseconds>(2, 2s));
    }
}

// A steady clock one second before the last time point it can show; its sleeps stop there.
class ClockNearItsEnd final : public Clock {
public:
    // The wait is measured on the steady clock, so the wall clock can stay at the epoch.
    std::chrono::system_clock::time_point now() const override { return {}; }
    std::chrono::steady_clock::time_point steady_now() const override { return m_steady; }
    void sleep_for(std::chrono::milliseconds duration) override {
        const auto max = std::chrono::steady_clock::time_point::max();
        // Compares the time left with the duration before adding, because adding first could
        // overflow. With 1 s left, a sleep of 2 s ends at max.
        m_steady = max - m_steady < duration ? max : m_steady + duration;
    }

private:
    // Moved by sleep_for alone, so time stands still between sleeps.
    std::chrono::steady_clock::time_point m_steady = std::chrono::steady_clock::time_point::max() - 1s;
};

// Near the clock's end the deadline is its last time point: one poll, not none.
TEST(MemoriesReclassifyTest, DeadlineIsClampedToTheClock) {
    FakeServer server;
    server.on("POST", kTrigger, FakeReply::json(200, {{"status", "queued"}, {"request_id", "r1"}}));
    server.on("GET", kFeed, FakeReply::json(200, feed({})));
    ClockNearItsEnd clock;
    // Five seconds from here would pass the end, so the deadline becomes max, 1 s ahead. The first
    // poll is before it; the sleep then ends exactly on it, and no second poll follows.
    const auto run = run_waiting(server, {"--wait-timeout", "5"}, clock);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(server.requests_to("GET", kFeed).size(), 1u);
}

// Counters are JSON integers; anything else counts as 0, and only a true dry_run says "would update".
TEST(MemoriesReclassifyTest, SummaryReadsCountersAsIntegers) {
    // The second case has dry_run as the text "true", which is not the boolean and so reads as
    // "updated". 2.5 is no integer and becomes 0, while -1 is an integer and is printed as it is.
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json::object(), "reviewed=0, updated=0, skipped_target=0, low_confidence=0, errors=0"},
        {{{"dry_run", "true"}, {"reviewed", 2.5}, {"changed", -1}},
         "reviewed=0, updated=-1, skipped_target=0, low_confidence=0, errors=0"},
    };
    for (const auto& [counters, summary] : cases) {
        FakeServer server;
        server.on("POST", kTrigger, FakeReply::json(200, {{"status", "queued"}, {"request_id", "r1"}}));
        server.on("GET", kFeed, FakeReply::json(200, feed({result_event("r1", counters)})));
        test::ManualClock clock;
        const auto run = run_waiting(server, {}, clock);
        // The two lines can disagree on the dry run: the first speaks of what was requested, the
        // second of what the event reports.
        EXPECT_EQ(run.out,
                  "Queued: Unit type review (dry run) is queued. limit=50, scan_limit=250\n"
                  "Completed: " + summary + "\n")
            << counters;
        EXPECT_EQ(run.code, 0);
    }
}

}  // namespace
}  // namespace tolv
