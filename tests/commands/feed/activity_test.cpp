// `feed` without a verb in process against the fake memory server: the query, the high-signal filter,
// the day groups and their lines, and the JSON object.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/feed/feed.h"
#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::RunResult;

const char* const kActivityEvents = "/agent/feed/events";

// The caller owns the server so that it can look at the recorded request afterwards. The route is
// registered before the run, which needs it.
RunResult run_feed(const Json& reply, const std::vector<std::string>& args, FakeServer& server) {
    server.on("GET", kActivityEvents, FakeReply::json(200, reply));
    return test::run_against(server, args);
}

// One event to drop and one to keep: `kg_extraction` has no severity to save it, while "Warning"
// keeps an event of the unknown type x. The total of 5 deliberately differs from the two events
// listed.
const Json kRoutineAndWarning = {
    {"events", {{{"event_type", "kg_extraction"}, {"title", "routine"}},
                {{"event_type", "x"}, {"severity", "Warning"}, {"title", "w"}}}},
    {"total", 5},
};

TEST(FeedActivityTest, KeepsTheHighSignalEventsOfToday) {
    FakeServer server;
    const RunResult run = run_feed(kRoutineAndWarning, {"feed", "--days", "1"}, server);
    ASSERT_EQ(run.code, 0) << run.err;
    // The heading counts what is left after filtering, 1, and not the 2 received or the total of
    // 5. The event has no date, so its day is "unknown", and a type without a label is shown as it
    // is.
    EXPECT_EQ(run.out, "\nToday (1 events)\n\nunknown  1 events\n  [x] w\n\n");
    EXPECT_EQ(run.err, "");
    // The query says nothing about high signal: that filter is applied to the reply, after the
    // server has already cut the list to the limit.
    EXPECT_EQ(server.only_request().target, "/agent/feed/events?last_n_days=1&limit=100");
}

TEST(FeedActivityTest, JsonIsTheSixKeyObject) {
    FakeServer server;
    const RunResult run = run_feed(kRoutineAndWarning, {"--json", "feed", "--days", "1"}, server);
    ASSERT_EQ(run.code, 0) << run.err;
    // "total" is the number of events kept and "total_unfiltered" the total from the reply, here 1
    // and 5.
    EXPECT_EQ(Json::parse(run.out).dump(),
              R"({"events":[{"event_type":"x","severity":"Warning","title":"w"}],"total":1,"total_unfiltered":5,)"
              R"("high_signal_only":true,"has_more":false,"last_n_days":1})");

    // A bare array of events: its length is the total, and "has_more" is false.
    FakeServer bare;
    const Json events = Json::array({{{"event_type", "evolves_detected"}}, {{"severity", "info"}}});
    // Asking for a type turns the high-signal filter off, so the "info" event without a type stays
    // in the list.
    const RunResult typed = run_feed(events, {"--json", "feed", "--type", "evolves_detected"}, bare);
    EXPECT_EQ(Json::parse(typed.out).dump(),
              R"({"events":[{"event_type":"evolves_detected"},{"severity":"info"}],"total":2,"total_unfiltered":2,)"
              R"("high_signal_only":false,"has_more":false,"last_n_days":7})");
    EXPECT_EQ(bare.only_request().target, "/agent/feed/events?last_n_days=7&limit=100&event_type=evolves_detected");

    FakeServer more;
    const RunResult with_more = run_feed({{"events", Json::array()}, {"has_more", "yes"}}, {"--json", "feed"}, more);
    // The value of "has_more" is handed on as received, even when it is not a boolean.
    EXPECT_EQ(Json::parse(with_more.out)["has_more"], "yes");
}

TEST(FeedActivityTest, GroupsByDayNewestFirstWithLabelsAndTitles) {
    FakeServer server;
    // Ten characters longer than the 60 that a line shows of an event's content.
    const std::string long_content(70, 'c');
    // The day is the date part of "created_at", or of "timestamp" when "created_at" is absent; a
    // null "created_at" gives "unknown" even with a timestamp beside it. An empty title is kept as
    // it is, but a null one gives way to the content, and the pattern event without a title uses
    // its description. An ID is added only when the first related one is a string: m1 is shown,
    // while a leading 7 hides m3.
    const Json reply = {{"events",
                         {
                             {{"event_type", "memory_created"}, {"created_at", "2026-01-02T10:00:00Z"}, {"title", "a"},
                              {"related_memory_ids", {"m1", "m2"}}},
                             {{"event_type", "flag_stale"}, {"timestamp", "2026-01-03T00:00:00Z"}, {"title", ""},
                              {"content", "ignored"}},
                             {{"event_type", "insight_generated"}, {"created_at", nullptr}, {"timestamp", "2026-01-04"},
                              {"title", nullptr}, {"content", long_content}},
                             {{"event_type", "pattern_detected"}, {"created_at", "2026-01-02"},
                              {"description", "from description"}, {"related_memory_ids", {7, "m3"}}},
                             {{"severity", "CRITICAL"}, {"created_at", "2026-01-03T09"}},
                             {{"event_type", "brand_new"}, {"severity", "action_required"}, {"title", "t"},
                              {"created_at", "2026-01-01"}},
                         }}};
    const RunResult run = run_feed(reply, {"f", "--all", "--from", "A", "--to", "B"}, server);
    ASSERT_EQ(run.code, 0) << run.err;
    // "unknown" comes before the dates, which then run from newest to oldest. Within a day the
    // events keep the order of the reply.
    EXPECT_EQ(run.out,
              "\nA \u2192 B (6 events)\n\n"
              "unknown  1 events\n"
              "  [Insight] " + long_content.substr(0, 60) + "\n\n"
              "2026-01-03  2 events\n"
              "  [Flag: stale] \n"
              "  [] \n\n"
              "2026-01-02  2 events\n"
              "  [Memory saved] a (id: m1)\n"
              "  [Pattern] from description\n\n"
              "2026-01-01  1 events\n"
              "  [brand_new] t\n\n");
    // The two dates are sent as typed, and the default day window still goes along with them.
    EXPECT_EQ(server.only_request().target, "/agent/feed/events?last_n_days=7&limit=100&date_from=A&date_to=B");
}

TEST(FeedActivityTest, HeadingsAndEmptyResults) {
    struct Case {
        std::vector<std::string> args;
        Json reply;
        std::string out;
    };
    const Json one = {{"events", {{{"event_type", "memory_created"}, {"title", "x"}}}}};
    const Json routine = {{"events", {{{"event_type", "kg_extraction"}}}}};
    // The routine case has no "total", so its 1 is the number of events received. The hint about
    // `--all` appears only when the high-signal filter hid something: with `--type` the filter is
    // off, so a total of 4 brings no hint. One day reads "today", other windows "the last N days".
    const std::vector<Case> cases = {
        {{"feed"}, one, "\nLast 7 days (1 events)\n\nunknown  1 events\n  [Memory saved] x\n\n"},
        {{"feed", "--to", "B"}, one, "\nUntil B (1 events)\n\nunknown  1 events\n  [Memory saved] x\n\n"},
        {{"feed", "--from", "A"}, one, "\nFrom A (1 events)\n\nunknown  1 events\n  [Memory saved] x\n\n"},
        {{"feed"}, routine,
         "\nNo high-signal activity found for the last 7 days. 1 total events match; use --all to include routine "
         "background activity.\n"},
        {{"feed", "--days", "1"}, {{"events", Json::array()}, {"total", 0}}, "\nNo activity found for today.\n"},
        {{"feed", "--all", "--from", "A", "--to", "B"}, Json::object(), "\nNo activity found for the last 7 days.\n"},
        {{"feed", "--type", "kg_extraction", "--days", "3"}, {{"events", Json::array()}, {"total", 4}},
         "\nNo activity found for the last 3 days.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        FakeServer server;
        const RunResult run = run_feed(c.reply, c.args, server);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
    }
}

TEST(FeedActivityTest, ADayShowsItsFirstTwentyEvents) {
    Json events = Json::array();
    // 23 events on one day pass the limit of 20 lines by 3. The headings keep the full 23, and the
    // remainder is given in a closing line.
    for (int index = 0; index < 23; ++index) {
        events.push_back({{"event_type", "memory_created"}, {"title", std::to_string(index)}, {"created_at", "2026-01-01"}});
    }
    FakeServer server;
    const RunResult run = run_feed({{"events", events}}, {"feed"}, server);
    std::string expected = "\nLast 7 days (23 events)\n\n2026-01-01  23 events\n";
    for (int index = 0; index < 20; ++index) {
        expected += "  [Memory saved] " + std::to_string(index) + "\n";
    }
    expected += "  ... and 3 more\n\n";
    EXPECT_EQ(run.out, expected);
}

TEST(FeedActivityTest, HighSignalEventsAndLabels) {
    // The type alone can make an event high signal, and so can the severity, whose letter case is
    // ignored. Fields that are not strings count for nothing, and a value that is not an object is
    // never high signal.
    EXPECT_TRUE(is_high_signal_event(Json{{"event_type", "flag_merge_candidate"}}));
    EXPECT_TRUE(is_high_signal_event(Json{{"event_type", "working_memory_updated"}, {"severity", "Action_Required"}}));
    EXPECT_FALSE(is_high_signal_event(Json{{"event_type", "working_memory_updated"}, {"severity", "info"}}));
    EXPECT_FALSE(is_high_signal_event(Json{{"severity", ""}}));
    EXPECT_FALSE(is_high_signal_event(Json{{"event_type", 1}, {"severity", 2}}));
    EXPECT_FALSE(is_high_signal_event(Json::array()));
    EXPECT_EQ(event_type_label("flag_merge_candidate"), "Flag: duplicate");
    // Labels are looked up by exact case, unlike severities: "Memory_created" is not recognised
    // and comes back unchanged.
    EXPECT_EQ(event_type_label("Memory_created"), "Memory_created");
    EXPECT_EQ(event_type_label(""), "");
}

TEST(FeedActivityTest, TheSpaceGoesIntoTheQueryAndFailuresEndTheCommand) {
    FakeServer server;
    const RunResult run = run_feed(Json::object(), {"feed", "--space-id", "s 1", "--limit", "0"}, server);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(server.only_request().query_value("space_id"), "s 1");
    // A limit of 0 is sent as given; it is neither refused nor replaced by the default 100.
    EXPECT_EQ(server.only_request().query_value("limit"), "0");

    FakeServer failing;
    // A failed request must not look like an empty feed: the server's detail goes to stderr,
    // stdout stays empty and the code is 1.
    failing.on("GET", kActivityEvents, FakeReply::json(500, {{"detail", "down"}}));
    const RunResult failed = test::run_against(failing, {"feed"});
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_NE(failed.err.find("down"), std::string::npos) << failed.err;
}

}  // namespace
}  // namespace tolv
