// `agents enroll`, `set`, `upsert` and `delete` in process against the fake server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_server/fake_server.h"
#include "support/request_lines.h"
#include "support/run_line.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::methods_and_targets;

// The list reply with a single identity, whose stored name and role differ from what the tests
// pass, so output shows whether stored or typed values were used.
const Json kEnrolled = {{"agentProfiles", {{{"id", "my-bot"}, {"displayName", "Stored"}, {"role", "ops"}}}}};

TEST(AgentsEnrollTest, NewIdIsPostedWithTheGivenFieldsOnly) {
    FakeServer server;
    // Enrolling first fetches the list to see whether the id is taken, then posts. Each successful
    // run therefore adds two requests, and the posts are at indices 1, 3 and 5.
    server.on("GET", "/settings/agent-profiles", FakeReply::json(200, {{"agentProfiles", Json::array()}}));
    server.on("POST", "/settings/agent-profiles", FakeReply::json(201, {{"id", "my-bot"}, {"tags", Json::array()}}));
    auto run = test::run_against(server, {"agents", "enroll", "My Bot", "--role", "  ", "--tags", ""});
    EXPECT_EQ(run.out, "Enrolled: my-bot\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(methods_and_targets(server),
              (std::vector<std::string>{"GET /settings/agent-profiles", "POST /settings/agent-profiles"}));
    // The blank role is left out of the body, but an empty --tags still sends an empty array,
    // because the flag was given. Comparing the dumped text also fixes the order of the keys.
    EXPECT_EQ(server.requests().at(1).json().dump(), R"({"id":"my-bot","tags":[]})");

    run = test::run_against(server, {"--json", "agents", "enroll", "x", "--name", " X ", "--default-space", " d ",
                                     "--source-app", "s", "--host-agent-id", "h", "--description", "de", "--rules",
                                     "r", "--tag", "a,b"});
    // Name and space are trimmed, --rules is sent as "instructions", and a single --tag value is
    // split at its comma into two tags.
    EXPECT_EQ(server.requests().at(3).json().dump(),
              R"({"id":"x","displayName":"X","defaultSpaceId":"d","sourceApp":"s","hostAgentId":"h",)"
              R"("description":"de","instructions":"r","tags":["a","b"]})");
    // The profile is the server's reply, not the body sent: the id typed was x, yet the fixed
    // reply says my-bot.
    EXPECT_EQ(Json::parse(run.out).dump(),
              R"({"enrolled":true,"alreadyEnrolled":false,"profile":{"id":"my-bot","tags":[]}})");
    // Neither --tag nor --tags: no "tags" key.
    run = test::run_against(server, {"agents", "enroll", "y"});
    EXPECT_EQ(server.requests().at(5).json().dump(), R"({"id":"y"})");
}

// "MY  BOT" normalises to my-bot, which the list already holds. The run then shows the stored
// identity and ignores --role, so the card says ops, not new. This counts as success with exit
// code 0, and only the lookups reach the server.
TEST(AgentsEnrollTest, EnrolledIdChangesNothing) {
    FakeServer server;
    server.on("GET", "/settings/agent-profiles", FakeReply::json(200, kEnrolled));
    auto run = test::run_against(server, {"agents", "enroll", "MY  BOT", "--role", "new"});
    EXPECT_EQ(run.out,
              "my-bot is already enrolled.\n"
              "Use `tolv agents set my-bot ...` to edit fields.\n"
              "\nStored\n"
              "  ID:            my-bot\n"
              "  Role:          ops\n"
              "  Default Space: default\n"
              "\n");
    EXPECT_EQ(run.code, 0);
    run = test::run_against(server, {"agents", "enroll", "my-bot", "--json"});
    EXPECT_EQ(Json::parse(run.out).dump(),
              R"({"enrolled":false,"alreadyEnrolled":true,"profile":{"id":"my-bot","displayName":"Stored","role":"ops"}})");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(methods_and_targets(server),
              (std::vector<std::string>{"GET /settings/agent-profiles", "GET /settings/agent-profiles"}));
}

TEST(AgentsSetTest, PatchesTheGivenFieldsBlankOnesAsEmpty) {
    FakeServer server;
    server.on("GET", "/settings/agent-profiles", FakeReply::json(200, kEnrolled));
    // This reply has no id, so the "Updated: my-bot" line has to come from the normalised id,
    // while --json prints the reply itself.
    server.on("PATCH", "/settings/agent-profiles/my-bot", FakeReply::json(200, {{"role", ""}}));
    auto run = test::run_against(server, {"agents", "set", "My Bot", "--role", "  ", "--name", " N "});
    EXPECT_EQ(run.out, "Updated: my-bot\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(methods_and_targets(server),
              (std::vector<std::string>{"GET /settings/agent-profiles", "PATCH /settings/agent-profiles/my-bot"}));
    // A blank value is sent as an empty string here, where enroll would leave the key out: in a
    // patch, a missing key means the field was not given. The id is in the path and not in the
    // body.
    EXPECT_EQ(server.requests().at(1).json().dump(), R"({"displayName":"N","role":""})");
    run = test::run_against(server, {"agents", "set", "my-bot", "--tags", " , ", "--json"});
    // " , " splits into blank pieces only, which are dropped, so the patch carries an empty tag
    // list. Index 3 is the second run's write, after its own lookup.
    EXPECT_EQ(server.requests().at(3).json().dump(), R"({"tags":[]})");
    EXPECT_EQ(run.out, "{\n  \"role\": \"\"\n}\n");
}

TEST(AgentsSetTest, RefusalsBeforeAnyWrite) {
    FakeServer server;
    // With no field flag there is nothing to patch, so the run stops before even the lookup. The
    // message is plain text on stderr with --json too.
    auto run = test::run_against(server, {"agents", "set", "Designer"});
    EXPECT_EQ(run.err, "error: No fields to update. Pass at least one agent profile flag.\n");
    EXPECT_EQ(run.code, 1);
    run = test::run_against(server, {"--json", "agents", "set", "Designer"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: No fields to update. Pass at least one agent profile flag.\n");
    EXPECT_TRUE(server.requests().empty());

    // The route is added only now, after the check that the runs above sent nothing. From here on
    // the lookup succeeds but finds no ghost, so each run stops after its GET.
    server.on("GET", "/settings/agent-profiles", FakeReply::json(200, kEnrolled));
    run = test::run_against(server, {"--json", "agents", "set", "Ghost", "--role", "x"});
    // The id is reported in its normalised form, "ghost", since that is the one to enroll; `show`
    // repeats it as typed. JSON puts the error on stdout, text mode on stderr.
    EXPECT_EQ(run.out,
              "{\n  \"error\": \"not_enrolled\",\n  \"id\": \"ghost\",\n  \"hint\": \"Run `tolv agents enroll ghost` "
              "first.\"\n}\n");
    EXPECT_EQ(run.code, 1);
    run = test::run_against(server, {"agents", "set", "ghost", "--role", "x"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "Not Enrolled: no agent identity named 'ghost'.\nRun `tolv agents enroll ghost` to create it first.\n");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(methods_and_targets(server),
              (std::vector<std::string>{"GET /settings/agent-profiles", "GET /settings/agent-profiles"}));
}

// The lookup picks the write: a listed id is replaced with PUT on its own path, and an unlisted
// one is created with POST on the collection. The PUT body repeats the id, unlike the patch of
// `set`. The POST reply is an empty object, so "Created: new" shows the normalised id.
TEST(AgentsUpsertTest, PostsANewIdAndPutsAnEnrolledOne) {
    FakeServer server;
    server.on("GET", "/settings/agent-profiles", FakeReply::json(200, kEnrolled));
    server.on("PUT", "/settings/agent-profiles/my-bot", FakeReply::json(200, {{"id", "my-bot"}}));
    server.on("POST", "/settings/agent-profiles", FakeReply::json(201, Json::object()));
    auto run = test::run_against(server, {"agents", "upsert", "my-bot", "--role", "r"});
    EXPECT_EQ(run.out, "Updated: my-bot\n");
    EXPECT_EQ(server.requests().at(1).json().dump(), R"({"id":"my-bot","role":"r"})");
    run = test::run_against(server, {"agents", "upsert", "New"});
    EXPECT_EQ(run.out, "Created: new\n");
    EXPECT_EQ(methods_and_targets(server),
              (std::vector<std::string>{"GET /settings/agent-profiles", "PUT /settings/agent-profiles/my-bot",
                                        "GET /settings/agent-profiles", "POST /settings/agent-profiles"}));
    run = test::run_against(server, {"agents", "upsert", "a/b"});
    EXPECT_EQ(run.code, 1);
    // Still the four requests of the two runs above: a refused id does not even cause a lookup.
    EXPECT_EQ(server.requests().size(), 4u);
}

// Delete does not normalise: "My Bot" goes into the path percent-encoded as My%20Bot, not as
// my-bot, and no lookup comes first. Without --yes, --force or -y the run is refused, and a blank
// id is refused even when confirmed, in each case before any request.
TEST(AgentsDeleteTest, UsesTheIdAsTypedAndNeedsYes) {
    FakeServer server;
    auto run = test::run_against(server, {"agents", "delete", "My Bot"});
    EXPECT_EQ(run.err, "Confirmation Required: Pass --yes to delete an agent identity.\n");
    EXPECT_EQ(run.code, 1);
    run = test::run_against(server, {"agents", "delete", "My Bot", "--json"});
    EXPECT_EQ(run.out,
              "{\n  \"error\": \"confirmation_required\",\n  \"message\": \"Pass --yes to delete an agent "
              "identity.\"\n}\n");
    EXPECT_EQ(run.code, 1);
    run = test::run_against(server, {"agents", "delete", " ", "--yes"});
    EXPECT_EQ(run.err, "Invalid Input: No agent identity ID provided\n");
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(server.requests().empty());

    server.on("DELETE", "/settings/agent-profiles/My%20Bot", FakeReply::empty(204));
    run = test::run_against(server, {"agents", "delete", "My Bot", "--force"});
    EXPECT_EQ(run.out, "Deleted: My Bot\n");
    EXPECT_EQ(run.code, 0);
    run = test::run_against(server, {"agents", "delete", "My Bot", "-y", "--json"});
    // A 204 reply has no body, so the JSON output is null.
    EXPECT_EQ(run.out, "null\n");
    EXPECT_EQ(methods_and_targets(server), (std::vector<std::string>{"DELETE /settings/agent-profiles/My%20Bot",
                                                                     "DELETE /settings/agent-profiles/My%20Bot"}));
}

}  // namespace
}  // namespace tolv
