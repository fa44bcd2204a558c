// `tasks` in process against the fake server (on a fixed clock), its cells, and once through the
// built program.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/tasks/tasks.h"
#include "fake_server/run_against.h"
#include "support/manual_clock.h"
#include "support/run_line.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

// 2026-01-15T10:00:00Z, the manual clock's start.
constexpr std::int64_t kNow = 1768471200;

// Registers the reply and runs `tasks` once at the fixed time, so call it once per server. The
// options hold only a pointer to the local clock, which is enough because the run ends before this
// function returns.
test::RunResult run_tasks(FakeServer& server, const Json& reply) {
    server.on("GET", "/agent/tasks/overview", FakeReply::json(200, reply));
    test::ManualClock clock;
    test::LineOptions options;
    options.env["TOLV_API_URL"] = server.base_url();
    options.transport = server.transport();
    options.clock = &clock;
    return test::run_line({"tasks"}, options);
}

// Started at 09:55 with the clock at 10:00, the first task shows "5m ago"; the paused one has no
// time and shows its status. The lane loses its outer spaces. A last result without a time ends in
// "-", and a missing one is a single "-". The queued object is skipped just like the empty array,
// so neither gets a title.
TEST(TasksOverviewTest, OneTitledTablePerNonEmptyLane) {
    FakeServer server;
    const auto run = run_tasks(server, Json::parse(R"({
        "running": [{"status": "active", "started_at": "2026-01-15T09:55:00Z", "title": "Sync",
                     "lane": " agent ", "last_result": {"status": "ok"}}],
        "queued": {"not": "an array"},
        "scheduled_once": [],
        "recurring": [{"status": "paused", "title": "Digest", "detail": "daily"}]})"));
    EXPECT_EQ(run.out, R"(Running
┌─────────────────────────────┐
│ WHEN    TASK  LANE   LAST   │
╞═════════════════════════════╡
│ 5m ago  Sync  agent  ok · - │
└─────────────────────────────┘

Recurring
┌────────────────────────────────────┐
│ WHEN    TASK            LANE  LAST │
╞════════════════════════════════════╡
│ paused  Digest — daily        -    │
└────────────────────────────────────┘
)");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(server.only_request().raw_query, "");
}

TEST(TasksOverviewTest, EmptyLanesSayWhetherWorkRuns) {
    struct Case {
        const char* reply;
        const char* out;
    };
    // Only a boolean false reports that background work is off. A missing flag, the string "false"
    // or a null reply all give "Nothing in flight."
    for (const Case& c : {Case{R"({"running": [], "agent_running": false})",
                               "Background work is not running on this server.\n"},
                          Case{R"({"agent_running": true})", "Nothing in flight.\n"},
                          Case{R"({"recurring": {}, "agent_running": "false"})", "Nothing in flight.\n"},
                          Case{"null", "Nothing in flight.\n"}}) {
        FakeServer server;
        EXPECT_EQ(run_tasks(server, Json::parse(c.reply)).out, c.out) << c.reply;
    }
}

TEST(TasksCellsTest, WhenTitleAndLastFollowTheirFallbacks) {
    struct Case {
        const char* entry;
        const char* when;
        const char* title;
        const char* last;
    };
    // Only the exact lower-case "active" or a blank status gives way to a time: "Active" is
    // printed as it stands despite its start time. With the clock at 10:00, a next run at 12:00
    // reads "in 2h" and a start one day earlier "24h ago". A last_result that is present but null
    // fills both halves with "-", unlike a missing one.
    for (const Case& c : {
             Case{R"({"status": "Active", "started_at": "2026-01-15T09:00:00Z"})", "Active", "-", "-"},
             Case{R"({"status": "active", "next_run_at": "2026-01-15T12:00:00Z", "detail": "d"})", "in 2h",
                  "- \u2014 d", "-"},
             Case{R"({"status": "  ", "started_at": "2026-01-14T10:00:00Z", "title": " T "})", "24h ago", "T",
                  "-"},
             Case{R"({"last_result": null})", "-", "-", "- \u00b7 -"},
             Case{R"({"last_result": {"status": "failed", "at": "2026-01-15T09:00:00Z"}})", "-", "-",
                  "failed \u00b7 1h ago"},
         }) {
        const Json entry = Json::parse(c.entry);
        EXPECT_EQ(task_when_cell(entry, kNow), c.when) << c.entry;
        EXPECT_EQ(task_title_cell(entry), c.title) << c.entry;
        EXPECT_EQ(task_last_cell(entry, kNow), c.last) << c.entry;
    }
    // Uncut, the cell would be 60 + 3 + 6 = 69 characters; the expected one has 66, with the dots
    // in place of the detail.
    const Json cut = {{"title", std::string(60, 't')}, {"detail", "detail"}};
    EXPECT_EQ(task_title_cell(cut), std::string(60, 't') + " \u2014 ...");
}

TEST(TasksCellsTest, CountInFlightSumsArrayLanesOnly) {
    // Two running, one scheduled and one recurring make 4. The queued object adds nothing though
    // it has a member, and neither does the array under the unknown key x.
    EXPECT_EQ(count_in_flight(Json::parse(
                  R"({"running": [1, 2], "queued": {"a": 1}, "scheduled_once": [3], "recurring": [4], "x": [5]})")),
              4u);
    EXPECT_EQ(count_in_flight(Json("text")), 0u);
}

TEST(TasksProcessTest, JsonPrintsTheReplyUnchanged) {
    FakeServer server;
    server.on("GET", "/agent/tasks/overview", FakeReply::json(200, {{"running", Json::array()}, {"extra", true}}));
    const auto run = test::run_against_process(server, {"--json", "tasks"});
    EXPECT_EQ(run.code, 0);
    // Compared as JSON values, so layout is free, but the empty lane and the unknown member must
    // both survive.
    EXPECT_EQ(Json::parse(run.out), Json({{"running", Json::array()}, {"extra", true}}));
}

}  // namespace
}  // namespace tolv
