// `memories update` in process against the fake memory server.
#include <gtest/gtest.h>

#include <map>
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

// The server belongs to the caller, so one test can run several commands against it and then look
// at the requests of all of them together.
RunResult run_update(FakeServer& server, std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    test::RunOptions options;
    options.env = std::move(env);
    return test::run_against(server, args, options);
}

// The options are typed in a different order from the expected body, with --title last, so the
// fixed field order comes from the command. An empty content and an importance of 0 still count as
// given. Both label options feed one list: "a" and "b, ," become a and b, since pieces are trimmed
// and blank ones dropped.
TEST(MemoryUpdateTest, SendsOnlyTheGivenFieldsInOrder) {
    FakeServer server;
    server.on("PATCH", "/memories/m1", FakeReply::json(200, {{"id", "m1"}}));
    const auto run = run_update(server, {"memories", "update", "m1", "-l", "a", "--labels", "b, ,", "--unit-type",
                                         "plan", "--space-id", "s", "-i", "0", "-c", "", "--title", "t"});
    EXPECT_EQ(run.out, "Updated: m1\n  fields: title, content, importance, space_id, unit_type, labels\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 0);
    // The body is compared as text, so key order and the 0.0 form of the importance are part of
    // what is checked.
    EXPECT_EQ(server.only_request().body,
              R"({"title":"t","content":"","importance":0.0,"space_id":"s","unit_type":"plan","labels":["a","b"]})");
}

// The result says Moved when space_id is the only field sent, and Updated as soon as another field
// goes with it. A space taken from TOLV_SPACE_ID counts as a given field just like --space-id, and
// an empty --space-id is still sent.
TEST(MemoryUpdateTest, OneFieldAtATime) {
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string body;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{"-i", "1"}, {}, R"({"importance":1.0})", "Updated: m1\n  fields: importance\n"},
        {{"--labels", "x"}, {}, R"({"labels":["x"]})", "Updated: m1\n  fields: labels\n"},
        {{"--space-id", ""}, {}, R"({"space_id":""})", "Moved: m1\n  fields: space_id\n"},
        {{}, {{"TOLV_SPACE_ID", "env-space"}}, R"({"space_id":"env-space"})", "Moved: m1\n  fields: space_id\n"},
        {{"--title", "t"},
         {{"TOLV_SPACE_ID", "env-space"}},
         R"({"title":"t","space_id":"env-space"})",
         "Updated: m1\n  fields: title, space_id\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        // The reply carries no id, so the id shown in the result has to come from the command
        // line.
        server.on("PATCH", "/memories/m1", FakeReply::json(200, Json::object()));
        std::vector<std::string> args = {"memories", "update", "m1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = run_update(server, args, c.env);
        EXPECT_EQ(run.out, c.text) << testing::PrintToString(c.args);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(server.only_request().body, c.body) << testing::PrintToString(c.args);
    }
}

// The id comes from the reply only when it is a string there: m-canonical replaces m1, while the
// number 5 is passed over. The unit type appears if it was sent or if the reply has it, and the
// key is left out otherwise.
TEST(MemoryUpdateTest, JsonOutput) {
    struct Case {
        std::vector<std::string> args;
        Json reply;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"--space-id", "s"},
         Json::object(),
         R"({"success":true,"id":"m1","action":"moved","updated_fields":["space_id"]})"},
        {{"--unit-type", "plan"},
         {{"id", "m-canonical"}},
         R"({"success":true,"id":"m-canonical","action":"updated","updated_fields":["unit_type"],"unit_type":"plan"})"},
        {{"--title", "t"},
         {{"id", 5}, {"unit_type", "event"}},
         R"({"success":true,"id":"m1","action":"updated","updated_fields":["title"],"unit_type":"event"})"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("PATCH", "/memories/m1", FakeReply::json(200, c.reply));
        std::vector<std::string> args = {"--json", "memories", "update", "m1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = run_update(server, args);
        EXPECT_EQ(run.code, 0) << run.err;
        // Parsing and dumping again removes the layout but keeps the keys in their printed order,
        // which the comparison therefore checks too.
        EXPECT_EQ(Json::parse(run.out).dump(), c.out);
    }
}

// The reply holds a control character (byte 7), which must not reach the terminal. It is shown as
// U+FFFD, the three bytes EF BF BD.
TEST(MemoryUpdateTest, ReplyIdIsShownSanitized) {
    FakeServer server;
    server.on("PATCH", "/memories/m1", FakeReply::json(200, {{"id", "m\x07-2"}}));
    const auto run = run_update(server, {"memories", "update", "m1", "--title", "t"});
    EXPECT_EQ(run.out, "Updated: m\xEF\xBF\xBD-2\n  fields: title\n");
}

// A label list made only of commas and blanks leaves no labels, so it counts as no field at all.
// Having nothing to do is not a failure: the exit code stays 0 even though the JSON form has an
// "error" key.
TEST(MemoryUpdateTest, NothingToUpdateSucceedsWithoutARequest) {
    for (const auto& extra : std::vector<std::vector<std::string>>{{}, {"--labels", " , ,"}}) {
        FakeServer server;
        std::vector<std::string> args = {"memories", "update", "m1"};
        args.insert(args.end(), extra.begin(), extra.end());
        auto run = run_update(server, args);
        EXPECT_EQ(run.out, "No updates specified\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.code, 0);
        // The same arguments run again with --json in front, against the same server.
        args.insert(args.begin(), "--json");
        run = run_update(server, args);
        EXPECT_EQ(run.out, "{\n  \"error\": \"no_updates\",\n  \"message\": \"No updates specified\"\n}\n");
        EXPECT_EQ(run.code, 0);
        // Checked after both runs, so neither the plain nor the JSON form may have sent anything.
        EXPECT_TRUE(server.requests().empty());
    }
}

// Blanks in the id are kept and encoded, not trimmed. A slash or question mark left as it is would
// change the path or start a query, and a bare ".." could be resolved as the parent path, so its
// dots are encoded too. The result line shows the id as it was typed.
TEST(MemoryUpdateTest, IdIsEncodedIntoOnePathSegment) {
    FakeServer server;
    server.on("PATCH", "/memories/%20a%2Fb%3Fc%20", FakeReply::json(200, Json::object()));
    server.on("PATCH", "/memories/%2E%2E", FakeReply::json(200, Json::object()));
    EXPECT_EQ(run_update(server, {"memories", "update", " a/b?c ", "-t", "x"}).out,
              "Updated:  a/b?c \n  fields: title\n");
    EXPECT_EQ(run_update(server, {"memories", "update", "..", "-t", "x"}).code, 0);
    EXPECT_TRUE(server.all_replies_used());
    EXPECT_TRUE(server.no_unmatched_requests());
}

// The first command also names a space, which would need a GET of /spaces to resolve. As no
// request is seen, the id check must run before that lookup. With -j the error document goes to
// standard output, still with exit code 1.
TEST(MemoryUpdateTest, BlankIdIsRefusedBeforeAnyRequest) {
    FakeServer server;
    auto run = run_update(server, {"memories", "update", " \t", "--space", "Research", "-t", "x"});
    EXPECT_EQ(run.err, "Invalid Input: No memory ID provided\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.code, 1);
    run = run_update(server, {"-j", "memories", "update", "", "-t", "x"});
    EXPECT_EQ(run.out, "{\n  \"error\": \"invalid_input\",\n  \"message\": \"No memory ID provided\"\n}\n");
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(server.requests().empty());
}

// Unit types are matched by exact letter case, so Fact is refused although fact is listed. Without
// --space the refusal comes before any request; with it, the space is looked up first and the
// refusal follows, but no PATCH is sent.
TEST(MemoryUpdateTest, UnitTypeIsCheckedAfterTheSpaceLookup) {
    const std::string message =
        "error: invalid unit type: Fact. Expected one of: fact, preference, decision, plan, "
        "procedure, learning, context, event\n";
    FakeServer server;
    auto run = run_update(server, {"memories", "update", "m1", "--unit-type", "Fact"});
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(server.requests().empty());

    // Scripted only now, because the first run must not need it. The reply is a list holding one
    // space whose name matches the --space value below.
    server.on("GET", "/spaces", FakeReply::json(200, {{"spaces", {{{"id", "s-r"}, {"name", "Research"}}}}}));
    run = run_update(server, {"memories", "update", "m1", "--space", "Research", "--unit-type", "Fact"});
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(run.code, 1);
    // ASSERT stops the test here if the list is empty, since front() on an empty list is
    // undefined.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests().front().path, "/spaces");
}

// The error line is built from the path, the status code and the reply's "detail" text. Nothing is
// printed as a result.
TEST(MemoryUpdateTest, ServerRefusalIsTheCommandsError) {
    FakeServer server;
    server.on("PATCH", "/memories/m1", FakeReply::json(404, {{"detail", "Memory not found"}}));
    const auto run = run_update(server, {"memories", "update", "m1", "-t", "x"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: /memories/m1 returned 404: Memory not found\n");
    EXPECT_EQ(run.code, 1);
}

}  // namespace
}  // namespace tolv
