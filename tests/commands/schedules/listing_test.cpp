// `schedules list`, `show` and `runs` in process against the fake server: the query pairs they send,
// the tables and texts they print, and replies of unexpected shapes.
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

TEST(SchedulesListTest, SendsIncludeDeletedAndPrintsTheTable) {
    // The second task has a null title and lacks next_run_at and timezone; null and missing both
    // print as blank cells. The keys are not in column order, so the table picks them by name.
    const Json reply = {{"schedules",
                         {{{"title", "Digest"},
                           {"status", "active"},
                           {"next_run_at", "2026-01-02T07:30:00+01:00"},
                           {"timezone", "Europe/Oslo"},
                           {"id", "s1"}},
                          {{"title", nullptr}, {"status", "draft"}, {"id", "s2"}}}}};
    // The family alone, list and its alias ls reach the same listing; --all turns include_deleted
    // to true.
    const struct Case {
        std::vector<std::string> args;
        std::string include_deleted;
    } cases[] = {
        {{"schedules"}, "false"},
        {{"schedules", "list"}, "false"},
        {{"schedules", "ls", "--all"}, "true"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        // The rows get the same reply and must print the same table: the command leaves the choice
        // of deleted tasks to the server.
        server.on("GET", "/agent/quorel/schedules", FakeReply::json(200, reply));
        const auto result = test::run_against(server, c.args);
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.err, "");
        // A column is as wide as its longest cell or heading, with two spaces between columns:
        // TIMEZONE has 8 characters but Europe/Oslo has 11. The run time keeps the offset it came
        // with and is not converted.
        EXPECT_EQ(result.out,
                  "┌────────────────────────────────────────────────────────────┐\n"
                  "│ TITLE   STATUS  NEXT RUN                   TIMEZONE     ID │\n"
                  "╞════════════════════════════════════════════════════════════╡\n"
                  "│ Digest  active  2026-01-02T07:30:00+01:00  Europe/Oslo  s1 │\n"
                  "│         draft                                           s2 │\n"
                  "└────────────────────────────────────────────────────────────┘\n");
        const auto request = server.only_request();
        EXPECT_EQ(request.method, "GET");
        // The pair is sent even when its value is false.
        EXPECT_EQ(request.target, "/agent/quorel/schedules?include_deleted=" + c.include_deleted);
    }
}

TEST(SchedulesListTest, NoTasksAndJson) {
    // An empty list, a missing key, a "schedules" that is no array and a reply that is no object
    // all count as no tasks, with exit code 0 and not an error.
    for (const Json& reply :
         {Json{{"schedules", Json::array()}}, Json{{"other", 1}}, Json{{"schedules", "x"}}, Json::array()}) {
        FakeServer server;
        server.on("GET", "/agent/quorel/schedules", FakeReply::json(200, reply));
        const auto result = test::run_against(server, {"schedules", "list"});
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, "No recurring tasks yet.\n") << reply.dump();
    }
    FakeServer server;
    // With --json the whole reply is printed, the extra key included, and the empty list brings no
    // message. "n" stays after "schedules", so Json must keep insertion order.
    server.on("GET", "/agent/quorel/schedules", FakeReply::json(200, {{"schedules", Json::array()}, {"n", 0}}));
    const auto result = test::run_against(server, {"schedules", "--json"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "{\n  \"schedules\": [],\n  \"n\": 0\n}\n");
}

TEST(SchedulesShowTest, PrintsTheTaskOrOnlyItsJson) {
    const Json task = {{"id", "a/b"},
                       {"title", "Digest"},
                       {"status", "paused"},
                       {"pause_reason", "grant expired"},
                       {"next_run_at", "2026-01-02T07:30:00Z"},
                       {"timezone", "UTC"},
                       {"instruction", "Sum up"}};
    {
        FakeServer server;
        // The grant lies beside the task, not in it, and appears in neither output form.
        server.on("GET", "/agent/quorel/schedules/a%2Fb",
                  FakeReply::json(200, {{"schedule", task}, {"capability_grant", {{"x", 1}}}}));
        const auto result = test::run_against(server, {"schedules", "show", "a/b"});
        ASSERT_EQ(result.code, 0) << result.err;
        // The task is paused, but show ends with the instruction; the hint to confirm again
        // belongs to edit.
        EXPECT_EQ(result.out,
                  "Digest\n  ID:       a/b\n  Status:   paused\n  Reason:   grant expired\n"
                  "  Next run: 2026-01-02T07:30:00Z\n  Timezone: UTC\n\nSum up\n");
        EXPECT_EQ(server.only_request().target, "/agent/quorel/schedules/a%2Fb");
    }
    {
        FakeServer server;
        server.on("GET", "/agent/quorel/schedules/s1",
                  FakeReply::json(200, {{"schedule", {{"id", "s1"}}}, {"capability_grant", {{"x", 1}}}}));
        const auto result = test::run_against(server, {"schedules", "show", "s1", "--json"});
        EXPECT_EQ(result.code, 0) << result.err;
        // The object under "schedule" is printed without its wrapper, so a script reads id at the
        // top level.
        EXPECT_EQ(result.out, "{\n  \"id\": \"s1\"\n}\n");
    }
    FakeServer server;
    // Without a "schedule" key the reply itself is taken as the task. -j is the short form of
    // --json.
    server.on("GET", "/agent/quorel/schedules/s1", FakeReply::json(200, {{"id", "s1"}, {"title", "Bare"}}));
    const auto result = test::run_against(server, {"schedules", "show", "s1", "-j"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "{\n  \"id\": \"s1\",\n  \"title\": \"Bare\"\n}\n");
}

TEST(SchedulesRunsTest, SendsTheLimitAndShowsToolsAsCounts) {
    // A tool count must be a whole number of zero or more: 3 is shown, while -1, 2.5 and a missing
    // value show 0. The other cells are left blank when their key is missing.
    const Json runs = {{{"status", "succeeded"},
                        {"scheduled_for", "2026-01-01T07:30:00Z"},
                        {"completed_at", "2026-01-01T07:31:00Z"},
                        {"tool_calls", 3},
                        {"summary", "Sent the digest"}},
                       {{"status", "failed"}, {"tool_calls", -1}},
                       {{"status", "failed"}, {"tool_calls", 2.5}},
                       {{"status", "skipped"}}};
    // 20 is the limit sent when none is given; -n 200 replaces it.
    const struct Case {
        std::vector<std::string> extra;
        std::string limit;
    } cases[] = {{{}, "20"}, {{"-n", "200"}, "200"}};
    for (const auto& c : cases) {
        FakeServer server;
        // The space in "s 1" must become %20, as a raw space would end the target in the HTTP
        // request line.
        server.on("GET", "/agent/quorel/schedules/s%201/runs", FakeReply::json(200, {{"runs", runs}}));
        std::vector<std::string> args = {"schedules", "runs", "s 1"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto result = test::run_against(server, args);
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out,
                  "┌───────────────────────────────────────────────────────────────────────────────┐\n"
                  "│ STATUS     SCHEDULED             COMPLETED             TOOLS  SUMMARY         │\n"
                  "╞═══════════════════════════════════════════════════════════════════════════════╡\n"
                  "│ succeeded  2026-01-01T07:30:00Z  2026-01-01T07:31:00Z  3      Sent the digest │\n"
                  "│ failed                                                 0                      │\n"
                  "│ failed                                                 0                      │\n"
                  "│ skipped                                                0                      │\n"
                  "└───────────────────────────────────────────────────────────────────────────────┘\n");
        EXPECT_EQ(server.only_request().target, "/agent/quorel/schedules/s%201/runs?limit=" + c.limit);
    }
}

TEST(SchedulesRunsTest, NoRunsAndJson) {
    // As with the listing, a missing key or a value that is no array counts as empty, and the
    // command succeeds.
    for (const Json& reply : {Json{{"runs", Json::array()}}, Json::object(), Json{{"runs", "x"}}}) {
        FakeServer server;
        server.on("GET", "/agent/quorel/schedules/s1/runs", FakeReply::json(200, reply));
        const auto result = test::run_against(server, {"schedules", "runs", "s1"});
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, "No runs yet.\n") << reply.dump();
    }
    FakeServer server;
    server.on("GET", "/agent/quorel/schedules/s1/runs", FakeReply::json(200, {{"runs", Json::array()}}));
    // The message belongs to the text output: --json still prints the reply, so the output parses.
    const auto result = test::run_against(server, {"schedules", "runs", "s1", "--json"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "{\n  \"runs\": []\n}\n");
}

}  // namespace
}  // namespace tolv
