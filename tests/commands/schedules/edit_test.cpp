// `schedules edit` in process against the fake server: only the given fields go in the PATCH, the
// model policy is merged from one GET, the "paused" hint, and the inputs refused before any request.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/schedules/grant_files.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

// The null next_run_at prints as nothing after "Next run: ", pause_reason supplies the Reason
// line, and the paused status is what brings out the hint in the text output.
const Json kPausedTask = {{"id", "s/1"},
                          {"title", "Digest"},
                          {"status", "paused"},
                          {"pause_reason", "changed"},
                          {"next_run_at", nullptr},
                          {"timezone", "UTC"},
                          {"instruction", "Sum up"}};

// Puts the fixed words in front so a case lists its flags alone. The slash in the id must be sent
// as %2F, or it would split the path segment.
std::vector<std::string> edit(const std::vector<std::string>& tail) {
    std::vector<std::string> args = {"schedules", "edit", "s/1"};
    args.insert(args.end(), tail.begin(), tail.end());
    return args;
}

TEST(SchedulesEditTest, ModelChangeMergesTheStoredPolicyAndHintsWhenPaused) {
    FakeServer server;
    // Just --model is given, so the other values come from this reply: 1000 is kept, -3 does not
    // fit and becomes 24, and temperature is not carried into the PATCH.
    server.on("GET", "/agent/quorel/schedules/s%2F1",
              FakeReply::json(200, {{"schedule",
                                     {{"model_policy",
                                       {{"provider", "p"},
                                        {"model", "m1"},
                                        {"max_output_tokens", 1000},
                                        {"max_tool_calls", -3},
                                        {"temperature", 0.2}}}}}}));
    server.on("PATCH", "/agent/quorel/schedules/s%2F1", FakeReply::json(200, {{"schedule", kPausedTask}}));
    const auto result = test::run_against(server, edit({"--model", "m2"}));
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out,
              "Digest\n  ID:       s/1\n  Status:   paused\n  Reason:   changed\n  Next run: \n  Timezone: UTC\n\n"
              "Sum up\n\nReview the changed instruction and authority, then confirm it again.\n");
    const auto requests = server.requests();
    // Stops here on a wrong count, since the checks below index into the vector.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/agent/quorel/schedules/s%2F1");
    EXPECT_EQ(requests[1].method, "PATCH");
    EXPECT_EQ(requests[1].target, "/agent/quorel/schedules/s%2F1");
    EXPECT_EQ(requests[1].body,
              R"({"model_policy":{"provider":"p","model":"m2","max_output_tokens":1000,"max_tool_calls":24}})");
}

TEST(SchedulesEditTest, StoredPolicyValuesThatDoNotFitTakeTheFallbacks) {
    // The policy is found here without a "schedule" wrapper. 4294967295 is kept but 4294967296,
    // one past the unsigned 32-bit range, falls back to 8192; 0 is kept but -1 falls back. A
    // fraction, a string, null or a missing key also gives 8192 for tokens or 24 for tool calls,
    // and a provider or model that is no string becomes null.
    const struct Case {
        Json stored;  // the GET reply
        std::vector<std::string> given;
        std::string policy;
    } cases[] = {
        {Json{{"id", "s/1"}},
         {"--max-tool-calls", "5"},
         R"({"provider":null,"model":null,"max_output_tokens":8192,"max_tool_calls":5})"},
        {Json{{"model_policy", nullptr}},
         {"--provider", "q"},
         R"({"provider":"q","model":null,"max_output_tokens":8192,"max_tool_calls":24})"},
        {Json{{"model_policy", {{"provider", 1}, {"model", "m"}, {"max_output_tokens", 2.5}, {"max_tool_calls", "7"}}}},
         {"--max-output-tokens", "9"},
         R"({"provider":null,"model":"m","max_output_tokens":9,"max_tool_calls":24})"},
        {Json{{"model_policy", {{"max_output_tokens", 4294967296LL}, {"max_tool_calls", 4294967295LL}}}},
         {"--model", "m"},
         R"({"provider":null,"model":"m","max_output_tokens":8192,"max_tool_calls":4294967295})"},
        {Json{{"model_policy", {{"max_output_tokens", -1}, {"max_tool_calls", 0}}}},
         {"--model", "m"},
         R"({"provider":null,"model":"m","max_output_tokens":8192,"max_tool_calls":0})"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("GET", "/agent/quorel/schedules/s%2F1", FakeReply::json(200, c.stored));
        server.on("PATCH", "/agent/quorel/schedules/s%2F1", FakeReply::json(200, {{"status", "active"}}));
        const auto result = test::run_against(server, edit(c.given));
        // A failed ASSERT leaves the whole test, so later rows do not run.
        ASSERT_EQ(result.code, 0) << result.err;
        // The reply's status is active, so the hint, which starts with "Review", must be absent.
        EXPECT_EQ(result.out.find("Review"), std::string::npos);
        const auto patches = server.requests_to("PATCH", "/agent/quorel/schedules/s%2F1");
        ASSERT_EQ(patches.size(), 1u);
        EXPECT_EQ(patches[0].body, R"({"model_policy":)" + c.policy + "}") << c.stored.dump();
    }
}

TEST(SchedulesEditTest, OnlyTheGivenFieldsInOrderWithoutAGet) {
    // The long row gives its flags in nearly the reverse of the body's order, so the body's order
    // is fixed by the command. 7:05 becomes hour 7 and minute 5, tue becomes 2, and weekly sends
    // day_of_month as null. Repeated connectors keep their given order, and an empty Space ID is
    // sent as "" rather than dropped.
    const struct Case {
        std::vector<std::string> given;
        std::string body;
    } cases[] = {
        {{"--title", "Digest"}, R"({"title":"Digest"})"},
        {{"--space-id",    "",
          "--plugin",      "x",
          "--connector",   "a",
          "--connector",   "b",
          "--grant-file",  "/g/empty-object.json",
          "--missed",      "run-once",
          "--timezone",    "UTC",
          "--at",          "7:05",
          "--repeat",      "weekly",
          "--weekdays",    "tue",
          "--instruction", "I",
          "--title",       "T"},
         R"({"title":"T","instruction":"I","recurrence":{"kind":"weekly","weekdays":[2],"day_of_month":null},)"
         R"("local_time":{"hour":7,"minute":5},"timezone":"UTC","missed_run_policy":"run_once",)"
         R"("capability_grant":{},"connectors":[{"plugin_id":"a"},{"plugin_id":"b"}],"enabled_plugin_ids":["x"],)"
         R"("space_id":""})"},
        {{"--missed", "skip"}, R"({"missed_run_policy":"skip"})"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        // The numeric status prints blank, the missing title becomes "Recurring task", and with no
        // pause_reason the Reason line is left out.
        server.on("PATCH", "/agent/quorel/schedules/s%2F1", FakeReply::json(200, {{"schedule", {{"status", 1}}}}));
        const auto result = test::run_with_grant_files(server, edit(c.given));
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, "Recurring task\n  ID:       \n  Status:   \n  Next run: \n  Timezone: \n\n\n");
        EXPECT_EQ(server.only_request().body, c.body);
    }
    FakeServer server;
    server.on("PATCH", "/agent/quorel/schedules/s%2F1", FakeReply::json(200, {{"schedule", kPausedTask}}));
    // The task is paused here too, but --json prints the reply alone, so the output stays
    // parseable.
    const auto result = test::run_against(server, edit({"--title", "T", "--json"}));
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out.find("Review"), std::string::npos);
    // rfind from position 0 can match only at the start, which makes this a prefix check.
    EXPECT_EQ(result.out.rfind("{\n  \"schedule\": {\n", 0), 0u) << result.out;
}

TEST(SchedulesEditTest, RefusedInputs) {
    // The rows fix the order of checks: schedule flags and the time come before the policy's GET
    // even when --model is given. The text.json row has no policy flag, so no GET is due at all.
    // The NUL row passes a length of 3, since a plain literal would end at the NUL as "a".
    const struct Case {
        std::vector<std::string> given;
        std::string message;
        std::size_t gets;  // a bad grant file or Space ID is found after the policy's GET
    } cases[] = {
        {{}, "no schedule changes were provided", 0},
        {{"--weekdays", "mon"}, "--weekdays/--day-of-month require --repeat", 0},
        {{"--title", "T", "--model", "m", "--day-of-month", "3"}, "--weekdays/--day-of-month require --repeat", 0},
        {{"--repeat", "daily", "--weekdays", "mon"}, "daily does not accept --weekdays or --day-of-month", 0},
        {{"--model", "m", "--at", "24:00"}, "time must be between 00:00 and 23:59", 0},
        {{"--grant-file", "/g/text.json"}, "capability grant must be a JSON object", 0},
        {{"--model", "m", "--grant-file", "/g/missing.json"},
         "reading capability grant /g/missing.json: No such file or directory",
         1},
        {{"--model", "m", "--space-id", std::string("a\0b", 3)}, "Space ID must not contain NUL characters", 1},
    };
    for (const auto& c : cases) {
        FakeServer server;
        // No PATCH is registered, as no row should get that far; an object without a policy is
        // accepted and lets the later checks run.
        if (c.gets != 0) {
            server.on("GET", "/agent/quorel/schedules/s%2F1", FakeReply::json(200, Json::object()));
        }
        const auto result = test::run_with_grant_files(server, edit(c.given));
        EXPECT_EQ(result.err, "error: " + c.message + "\n");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(server.requests().size(), c.gets) << c.message;
    }
}

}  // namespace
}  // namespace tolv
