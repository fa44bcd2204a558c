// `schedules confirm`, `pause`, `resume` and `delete` in process against the fake server: the bodies
// posted to the encoded paths, the ids printed as typed, and the refusals that send nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/schedules/grant_files.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

// The id "a b" goes out as a%20b in the path but is printed with its space.
TEST(SchedulesPauseResumeTest, PostsAnEmptyObjectAndNamesTheIdAsTyped) {
    const struct Case {
        std::string verb;
        std::string text;
    } cases[] = {{"pause", "Paused: a b\n"}, {"resume", "Resumed: a b\n"}};
    for (const auto& c : cases) {
        FakeServer server;
        // A status of "odd" does not change the text, which is built from the verb and the typed
        // id and not from the reply.
        server.on("POST", "/agent/quorel/schedules/a%20b/" + c.verb, FakeReply::json(200, {{"status", "odd"}}));
        const auto result = test::run_against(server, {"schedules", c.verb, "a b"});
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, c.text);
        const auto request = server.only_request();
        EXPECT_EQ(request.target, "/agent/quorel/schedules/a%20b/" + c.verb);
        EXPECT_EQ(request.body, "{}");
    }
    FakeServer server;
    server.on("POST", "/agent/quorel/schedules/s1/resume", FakeReply::json(200, {{"status", "active"}}));
    // --json prints the reply, indented by two spaces, in place of the Resumed line.
    const auto result = test::run_against(server, {"schedules", "resume", "s1", "--json"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "{\n  \"status\": \"active\"\n}\n");
}

TEST(SchedulesConfirmTest, PostsTheGrantAndReportsTheNextRun) {
    // next_run_at is read from inside "schedule" or, without that wrapper, from the top level;
    // null leaves the line blank after its label. The grant keeps the file's key order, zeta
    // before alpha, and loses its spaces. Without --grant-file the body is {} and not a null
    // grant.
    const struct Case {
        std::vector<std::string> extra;
        std::string body;
        Json reply;
        std::string out;
    } cases[] = {
        {{"--grant-file", "/g/grant.json"},
         R"({"capability_grant":{"zeta":1,"alpha":{"b":2,"a":1}}})",
         Json{{"schedule", {{"next_run_at", "2026-01-02T07:30:00Z"}}}},
         "Activated: s1\nNext run: 2026-01-02T07:30:00Z\n"},
        {{}, "{}", Json{{"next_run_at", "2026-02-01T00:00:00Z"}}, "Activated: s1\nNext run: 2026-02-01T00:00:00Z\n"},
        {{}, "{}", Json{{"schedule", {{"next_run_at", nullptr}}}}, "Activated: s1\nNext run: \n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("POST", "/agent/quorel/schedules/s1/confirm", FakeReply::json(200, c.reply));
        // confirm refuses to send without --yes, so the flag is part of the base line.
        std::vector<std::string> args = {"schedules", "confirm", "s1", "--yes"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto result = test::run_with_grant_files(server, args);
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(server.only_request().body, c.body);
    }
    FakeServer server;
    server.on("POST", "/agent/quorel/schedules/s1/confirm", FakeReply::json(200, {{"schedule", {{"id", "s1"}}}}));
    // -y is the short form of --yes. The JSON output keeps the "schedule" wrapper, unlike that of
    // `schedules show`.
    const auto result = test::run_with_grant_files(server, {"schedules", "confirm", "s1", "-y", "--json"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "{\n  \"schedule\": {\n    \"id\": \"s1\"\n  }\n}\n");
}

TEST(SchedulesDeleteTest, DeletesTheEncodedPathAndNamesTheIdAsTyped) {
    {
        FakeServer server;
        // An unencoded slash would make s and 1 separate path segments and address another
        // resource.
        server.on("DELETE", "/agent/quorel/schedules/s%2F1", FakeReply::json(200, {{"deleted", true}}));
        const auto result = test::run_against(server, {"schedules", "delete", "s/1", "--yes"});
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, "Deleted: s/1\n");
        EXPECT_EQ(server.only_request().method, "DELETE");
    }
    FakeServer server;
    // A 204 has no body, so there is no reply to print and --json gives null, which is still valid
    // JSON.
    server.on("DELETE", "/agent/quorel/schedules/s1", FakeReply::empty(204));
    const auto result = test::run_against(server, {"schedules", "delete", "s1", "-y", "--json"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "null\n");
}

TEST(SchedulesDeleteTest, ServerRefusalIsTheCommandsError) {
    FakeServer server;
    // The detail text ends the error message, after the path and the status, and nothing goes to
    // stdout.
    server.on("DELETE", "/agent/quorel/schedules/s1", FakeReply::json(404, {{"detail", "no such task"}}));
    const auto result = test::run_against(server, {"schedules", "delete", "s1", "--yes"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "error: /agent/quorel/schedules/s1 returned 404: no such task\n");
}

TEST(SchedulesLifecycleTest, RefusalsAndGrantErrorsSendNothing) {
    // The first row lacks --yes and names a missing file too; its message shows that --yes is
    // checked before the file is read. With --yes the file error comes out instead. array.json is
    // valid JSON and is refused for not being an object.
    const struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"schedules", "confirm", "s1", "--grant-file", "/g/missing.json"},
         "pass --yes after reviewing the recurring instruction and capability grant"},
        {{"schedules", "confirm", "s1", "--yes", "--grant-file", "/g/missing.json"},
         "reading capability grant /g/missing.json: No such file or directory"},
        {{"schedules", "confirm", "s1", "--yes", "--grant-file", "/g/array.json"},
         "capability grant must be a JSON object"},
        {{"schedules", "delete", "s1"}, "pass --yes to delete a recurring task"},
    };
    for (const auto& c : cases) {
        test::expect_refused_before_any_request(c.args, c.message);
    }
}

}  // namespace
}  // namespace tolv
