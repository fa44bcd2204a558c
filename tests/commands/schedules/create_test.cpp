// `schedules preview` and `schedules create` in process against the fake server: the bodies they
// send (keys in order), the text they print, and the inputs they refuse before any request.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/schedules/grant_files.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::RunResult;

// Runs preview and create against a fake server and follows each line from its options to the
// request body and the printed text. Every test here that inspects output goes through `run`,
// which hands the line to the shared grant-file helper. Bodies are mostly compared as text, so the
// order of keys counts. Replies are varied to show which parts the text output reads and how JSON
// mode passes them on. Refused lines must fail with their message before the server receives
// anything.
RunResult run(FakeServer& server, const std::vector<std::string>& args) {
    return test::run_with_grant_files(server, args);
}

// `head` is a copy, so `kCreate` and the other base lines can be extended again and again without
// being altered.
std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The shortest create line used here, valid without additions. Since it already holds `--at`, and
// the parser refuses a second `--title` in the same way, tests that need another time start from a
// base without one.
const std::vector<std::string> kCreate = {"schedules", "create", "--title", "Digest", "--instruction", "Summarise",
                                          "--repeat",  "daily",  "--at",    "07:30",  "--timezone",    "Europe/Oslo"};

// `pause_reason` is null so that no Reason line is printed, and the instruction has two lines to
// show that its line break is kept.
const Json kTask = {{"id", "sch_1"},
                    {"title", "Digest"},
                    {"status", "draft"},
                    {"pause_reason", nullptr},
                    {"next_run_at", "2026-01-02T07:30:00+01:00"},
                    {"timezone", "Europe/Oslo"},
                    {"instruction", "Summarise\nthe day"}};

TEST(SchedulesPreviewTest, SendsTheRecurrenceAndPrintsEachOccurrenceText) {
    FakeServer server;
    // The number and the null among the occurrences are skipped: text output prints only the
    // strings, one to a line.
    server.on("POST", "/agent/quorel/schedules/preview",
              FakeReply::json(200, {{"occurrences", {"2026-01-02T07:05:00+08:00", 5, nullptr, "b"}}, {"x", 1}}));
    // `+7:05` shows that a leading plus sign and a one-digit hour are accepted; it is sent as hour
    // 7, minute 5.
    const auto result = run(server, {"schedules", "preview", "--repeat", "selected-weekdays", "--weekdays", "fri,mon",
                                     "--weekdays", "fri", "--at", "+7:05", "--timezone", "Asia/Shanghai", "-n", "3"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "2026-01-02T07:05:00+08:00\nb\n");
    const auto request = server.only_request();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/agent/quorel/schedules/preview");
    // Weekdays are numbered from Monday as 1, so fri, mon, fri becomes 5, 1, 5 with order and
    // repeat kept. The kind is spelled with an underscore although the option value has a hyphen,
    // and the unused `day_of_month` is sent as null instead of being left out.
    EXPECT_EQ(request.body, R"({"recurrence":{"kind":"selected_weekdays","weekdays":[5,1,5],"day_of_month":null},)"
                            R"("local_time":{"hour":7,"minute":5},"timezone":"Asia/Shanghai","count":3})");
}

TEST(SchedulesPreviewTest, ReplyShapesAndJson) {
    {
        FakeServer server;
        // `occurrences` of the wrong type reads as an empty list: the command succeeds and prints
        // nothing.
        server.on("POST", "/agent/quorel/schedules/preview", FakeReply::json(200, {{"occurrences", "not a list"}}));
        const auto result = run(server, {"schedules", "preview", "--repeat", "monthly", "--day-of-month", "15", "--at",
                                         "23:59", "--timezone", "UTC"});
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(server.only_request().body, R"({"recurrence":{"kind":"monthly","weekdays":[],"day_of_month":15},)"
                                              R"("local_time":{"hour":23,"minute":59},"timezone":"UTC","count":5})");
    }
    FakeServer server;
    server.on("POST", "/agent/quorel/schedules/preview", FakeReply::json(200, {{"occurrences", {"a", 5}}, {"z", 1}}));
    // `0:0` is a valid time, as neither part has to have two digits.
    const auto result = run(server, {"schedules", "preview", "--repeat", "weekly", "--weekdays", "sun", "--at", "0:0",
                                     "--timezone", "UTC", "--json"});
    EXPECT_EQ(result.code, 0) << result.err;
    // JSON mode prints the whole reply, including the number 5 and the member `z`, which text
    // output would leave out.
    EXPECT_EQ(result.out, "{\n  \"occurrences\": [\n    \"a\",\n    5\n  ],\n  \"z\": 1\n}\n");
    // Sunday is 7, the end of the week that starts with Monday as 1, and not 0.
    EXPECT_EQ(server.only_request().json()["recurrence"],
              Json({{"kind", "weekly"}, {"weekdays", {7}}, {"day_of_month", nullptr}}));
}

TEST(SchedulesCreateTest, DefaultBodyAndTheTaskWithTheConfirmHint) {
    FakeServer server;
    // The task sits under `schedule`. The `warnings` beside it do not appear in the text output.
    server.on("POST", "/agent/quorel/schedules", FakeReply::json(201, {{"schedule", kTask}, {"warnings", {"w"}}}));
    const auto result = run(server, kCreate);
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The hint at the end repeats the id from the reply, so the user can copy the confirm command
    // as printed.
    EXPECT_EQ(result.out,
              "Digest\n"
              "  ID:       sch_1\n"
              "  Status:   draft\n"
              "  Next run: 2026-01-02T07:30:00+01:00\n"
              "  Timezone: Europe/Oslo\n"
              "\n"
              "Summarise\nthe day\n"
              "\n"
              "Draft created. Review it, then run `tolv schedules confirm sch_1 --yes`.\n");
    const auto request = server.only_request();
    EXPECT_EQ(request.target, "/agent/quorel/schedules");
    // Defaults are written out in full: options that were not given are sent as null or as empty
    // lists. The exception is `capability_grant`, which is absent when no grant file is named.
    EXPECT_EQ(request.body,
              R"({"title":"Digest","instruction":"Summarise",)"
              R"("recurrence":{"kind":"daily","weekdays":[],"day_of_month":null},)"
              R"("local_time":{"hour":7,"minute":30},"timezone":"Europe/Oslo","missed_run_policy":"run_once",)"
              R"("model_policy":{"provider":null,"model":null,"max_output_tokens":8192,"max_tool_calls":24},)"
              R"("connectors":[],"enabled_plugin_ids":[],"space_id":null})");
}

TEST(SchedulesCreateTest, EveryOptionAndTheGrantLast) {
    // The first case gives the ids a and b to both lists: connectors are wrapped in objects,
    // plugins stay plain strings. The space id keeps its blanks, and the grant has `zeta` before
    // `alpha`, so its keys are not sorted. In the second case an empty space id is sent as "" and
    // not as null, and an empty grant object is still sent.
    const struct Case {
        std::vector<std::string> extra;
        std::string tail;  // the body after "model_policy"
    } cases[] = {
        {{"--missed",
          "skip",
          "--provider",
          "p",
          "--model",
          "m",
          "--max-output-tokens",
          "1",
          "--max-tool-calls",
          "2",
          "--connector",
          "a",
          "--connector",
          "b",
          "--plugin",
          "a",
          "--plugin",
          "b",
          "--space-id",
          " S ",
          "--grant-file",
          "/g/grant.json"},
         R"("missed_run_policy":"skip","model_policy":{"provider":"p","model":"m","max_output_tokens":1,)"
         R"("max_tool_calls":2},"connectors":[{"plugin_id":"a"},{"plugin_id":"b"}],"enabled_plugin_ids":["a","b"],)"
         R"("space_id":" S ","capability_grant":{"zeta":1,"alpha":{"b":2,"a":1}}})"},
        {{"--space-id", "", "--grant-file", "/g/empty-object.json"},
         R"("missed_run_policy":"run_once","model_policy":{"provider":null,"model":null,"max_output_tokens":8192,)"
         R"("max_tool_calls":24},"connectors":[],"enabled_plugin_ids":[],"space_id":"","capability_grant":{}})"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("POST", "/agent/quorel/schedules", FakeReply::json(201, {{"schedule", kTask}}));
        const auto result = run(server, with(kCreate, c.extra));
        ASSERT_EQ(result.code, 0) << result.err;
        const std::string body = server.only_request().body;
        // What comes before this key is built from `kCreate` and is pinned by the default body
        // test, so only the rest is compared.
        const auto at = body.find(R"("missed_run_policy")");
        // Without this stop, `substr` would throw on `npos` and the body would not be shown.
        ASSERT_NE(at, std::string::npos) << body;
        EXPECT_EQ(body.substr(at), c.tail);
    }
}

TEST(SchedulesCreateTest, ReplyWithoutScheduleIsTheTaskAndTheIdIsQuotedForTheShell) {
    // In the first case the reply has no `schedule`, so the reply itself is read as the task; its
    // id `a b` is put in single quotes so that the shell sees one argument. In the second,
    // `schedule` is an object and is used even though its title and id are numbers: the title
    // falls back to `Recurring task`, the id prints blank, and the outer id is not consulted.
    const struct Case {
        Json reply;
        std::string out;
    } cases[] = {
        {Json{{"id", "a b"}, {"status", "draft"}, {"pause_reason", "needs review"}},
         "Recurring task\n  ID:       a b\n  Status:   draft\n  Reason:   needs review\n  Next run: \n  Timezone: "
         "\n\n\n"
         "\nDraft created. Review it, then run `tolv schedules confirm 'a b' --yes`.\n"},
        {Json{{"schedule", {{"title", 5}, {"id", 7}}}, {"id", "outer"}},
         "Recurring task\n  ID:       \n  Status:   \n  Next run: \n  Timezone: \n\n\n"
         "\nDraft created. Review it, then run `tolv schedules confirm  --yes`.\n"},
        {Json::object(),
         "Recurring task\n  ID:       \n  Status:   \n  Next run: \n  Timezone: \n\n\n"
         "\nDraft created. Review it, then run `tolv schedules confirm  --yes`.\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("POST", "/agent/quorel/schedules", FakeReply::json(201, c.reply));
        const auto result = run(server, kCreate);
        EXPECT_EQ(result.code, 0) << result.err;
        // The reply is added to the failure text because the loop would not otherwise tell which
        // case failed.
        EXPECT_EQ(result.out, c.out) << c.reply.dump();
    }
    // A reply that is no object names no draft: none is reported created.
    FakeServer server;
    server.on("POST", "/agent/quorel/schedules", FakeReply::json(201, Json::array()));
    const auto result = run(server, kCreate);
    // The 201 status alone does not count as success: the body has to be an object before the
    // draft is reported.
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "error: /agent/quorel/schedules returned 201 with a body that is not a JSON object: the "
                          "write may not have reached the server\n");
}

TEST(SchedulesCreateTest, JsonPrintsTheReplyUnchanged) {
    FakeServer server;
    // `extra` is there to show that members the command does not use are still printed, and that
    // the confirm hint is left out so the output stays valid JSON.
    server.on("POST", "/agent/quorel/schedules", FakeReply::json(201, {{"schedule", {{"id", "s"}}}, {"extra", true}}));
    const auto result = run(server, with(kCreate, {"--json"}));
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "{\n  \"schedule\": {\n    \"id\": \"s\"\n  },\n  \"extra\": true\n}\n");
}

TEST(SchedulesCreateTest, RefusedInputsSendNothing) {
    // Both bases lack `--at`, and this one also lacks `--repeat`, so each case can supply its own
    // without giving an option twice.
    const std::vector<std::string> preview = {"schedules", "preview", "--timezone", "UTC"};
    const std::vector<std::string> create = {"schedules", "create",   "--title", "T",          "--instruction",
                                             "I",         "--repeat", "daily",   "--timezone", "UTC"};
    // The time is split at the first colon: `0900` has none, and `12:30:00` leaves `30:00` as the
    // minute, which is not a number. The parts are read as 8-bit numbers, so 255 parses and then
    // fails the range check, while 300 does not fit at all. The hour is judged first, as `x:99x`
    // shows, and blanks are not trimmed.
    const struct Case {
        // Where a line has two faults, the message shows which check runs first. Weekday rules
        // come before the time (`mon,tue` with `bad`), the time comes before the grant file is
        // read (`25:00` with a missing file), and the space id comes before the time. The NUL case
        // passes the length 3 because a plain literal would end at the NUL.
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {with(preview, {"--repeat", "daily", "--at", "0900"}), R"(invalid time "0900"; expected HH:MM)"},
        {with(preview, {"--repeat", "daily", "--at", ""}), R"(invalid time ""; expected HH:MM)"},
        {with(preview, {"--repeat", "daily", "--at", "24:00"}), "time must be between 00:00 and 23:59"},
        {with(preview, {"--repeat", "daily", "--at", "12:60"}), "time must be between 00:00 and 23:59"},
        {with(preview, {"--repeat", "daily", "--at", "255:00"}), "time must be between 00:00 and 23:59"},
        {with(preview, {"--repeat", "daily", "--at", "300:00"}),
         "invalid schedule hour: number too large to fit in target type"},
        {with(preview, {"--repeat", "daily", "--at", ":30"}),
         "invalid schedule hour: cannot parse integer from empty string"},
        {with(preview, {"--repeat", "daily", "--at", "12:"}),
         "invalid schedule minute: cannot parse integer from empty string"},
        {with(preview, {"--repeat", "daily", "--at", "12:30:00"}),
         "invalid schedule minute: invalid digit found in string"},
        {with(preview, {"--repeat", "daily", "--at", " 9:00"}), "invalid schedule hour: invalid digit found in string"},
        {with(preview, {"--repeat", "daily", "--at", "x:99x"}), "invalid schedule hour: invalid digit found in string"},
        {with(preview, {"--repeat", "weekly", "--weekdays", "mon,tue", "--at", "bad"}),
         "weekly requires exactly one --weekdays value"},
        {with(preview, {"--repeat", "weekly", "--weekdays", "mon", "--day-of-month", "3", "--at", "9:00"}),
         "weekly requires exactly one --weekdays value"},
        {with(preview, {"--repeat", "daily", "--day-of-month", "3", "--at", "9:00"}),
         "daily does not accept --weekdays or --day-of-month"},
        {with(preview, {"--repeat", "weekdays", "--weekdays", "mon", "--at", "9:00"}),
         "weekdays does not accept --weekdays or --day-of-month"},
        {with(preview, {"--repeat", "selected-weekdays", "--at", "9:00"}), "selected-weekdays requires --weekdays"},
        {with(preview, {"--repeat", "monthly", "--day-of-month", "3", "--weekdays", "mon", "--at", "9:00"}),
         "monthly requires --day-of-month"},
        {with(create, {"--at", "25:00", "--grant-file", "/g/missing.json"}), "time must be between 00:00 and 23:59"},
        {with(kCreate, {"--grant-file", "/g/missing.json"}),
         "reading capability grant /g/missing.json: No such file or directory"},
        {with(kCreate, {"--grant-file", "/g/array.json"}), "capability grant must be a JSON object"},
        {with(kCreate, {"--grant-file", "/g/text.json"}), "capability grant must be a JSON object"},
        {with(create, {"--space-id", std::string("a\0b", 3), "--at", "bad"}),
         "Space ID must not contain NUL characters"},
    };
    for (const auto& c : cases) {
        test::expect_refused_before_any_request(c.args, c.message);
    }
}

TEST(SchedulesCreateTest, GrantFilesThatAreNotOneJsonDocument) {
    // These two fail while being parsed, unlike the array and text files above, which parse and
    // are then refused for not being objects.
    for (const char* file : {"/g/broken.json", "/g/bom.json"}) {
        FakeServer server;
        const auto result = run(server, with(kCreate, {"--grant-file", file}));
        EXPECT_EQ(result.code, 1);
        // Only the start of the message is compared, up to the file name and colon; the detail
        // that follows is left open.
        EXPECT_EQ(result.err.rfind("error: parsing capability grant " + std::string(file) + ": ", 0), 0u) << result.err;
        // The grant is read before the create request is sent, so a file that cannot be parsed
        // leaves no draft behind.
        EXPECT_TRUE(server.requests().empty());
    }
}

}  // namespace
}  // namespace tolv
