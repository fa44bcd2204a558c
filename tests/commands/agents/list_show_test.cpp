// `agents list` and `agents show` in process against the fake server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_server/fake_server.h"
#include "support/run_line.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

// One complete identity, one entry that is not an object, and one whose fields are present but
// blank or null, with source app, host id, description and instructions absent. The order matters:
// the stray string takes index 1, so my-bot is at index 2.
Json profiles() {
    return {{"agentProfiles",
             {{{"id", "ops"},
               {"displayName", "Ops Agent"},
               {"role", "reviewer"},
               {"defaultSpaceId", "infra"},
               {"sourceApp", "editor"},
               {"hostAgentId", "h1"},
               {"tags", {"a", " ", "b"}},
               {"description", "Keeps the lights on."},
               {"instructions", "Page nobody."}},
              "stray",
              {{"id", "my-bot"}, {"displayName", ""}, {"role", ""}, {"defaultSpaceId", nullptr}, {"tags", {" "}}}}}};
}

// The family without a verb lists. The stray string gets no row, and the blank tag is dropped, so
// ["a", " ", "b"] prints as "a, b". For my-bot the empty role becomes "general" and the null space
// "default", while the empty name stays an empty cell.
TEST(AgentsListTest, TableWithFallbacks) {
    FakeServer server;
    server.on("GET", "/settings/agent-profiles", FakeReply::json(200, profiles()));
    const auto run = test::run_against(server, {"agents"});
    EXPECT_EQ(run.out,
              "┌───────────────────────────────────────────────────────────────────┐\n"
              "│ ID      NAME       ROLE      DEFAULT SPACE  SOURCE  HOST ID  TAGS │\n"
              "╞═══════════════════════════════════════════════════════════════════╡\n"
              "│ ops     Ops Agent  reviewer  infra          editor  h1       a, b │\n"
              "│ my-bot             general   default                              │\n"
              "└───────────────────────────────────────────────────────────────────┘\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(server.only_request().target, "/settings/agent-profiles");
}

TEST(AgentsListTest, EmptyListAndJsonPassThrough) {
    FakeServer server;
    // The array is not empty, but neither entry is an object, so no row is left and the text
    // output is the one for an empty list. With --json the reply is printed as received, strings
    // included.
    const Json only_strings = {{"agentProfiles", {"a", "b"}}};
    server.on("GET", "/settings/agent-profiles", FakeReply::json(200, only_strings));
    auto run = test::run_against(server, {"agents", "list"});
    EXPECT_EQ(run.out,
              "No named agent identities yet.\n"
              "Connected tools still receive a derived default identity through Context Bundle.\n");
    EXPECT_EQ(run.code, 0);
    run = test::run_against(server, {"agents", "list", "--json"});
    EXPECT_EQ(Json::parse(run.out), only_strings);
}

// The id is normalised before the lookup: "OPS" finds ops and "My Bot" finds my-bot. The entry is
// picked out of the list reply, the only route this server is given.
TEST(AgentsShowTest, CardOfTheNormalisedId) {
    FakeServer server;
    server.on("GET", "/settings/agent-profiles", FakeReply::json(200, profiles()));
    auto run = test::run_against(server, {"agents", "show", "OPS"});
    EXPECT_EQ(run.out,
              "\nOps Agent\n"
              "  ID:            ops\n"
              "  Role:          reviewer\n"
              "  Default Space: infra\n"
              "  Source App:    editor\n"
              "  Host Agent ID: h1\n"
              "  Tags:          a, b\n"
              "\nKeeps the lights on.\n"
              "\nAgent Rules\nPage nobody.\n"
              "\n");
    EXPECT_EQ(run.code, 0);
    run = test::run_against(server, {"agents", "show", "My Bot"});
    // An empty display name makes the id the title, whereas the table leaves that cell blank. Role
    // and space show their fallbacks; source app, host id, tags, description and rules have
    // nothing to show, so their lines are left out.
    EXPECT_EQ(run.out,
              "\nmy-bot\n"
              "  ID:            my-bot\n"
              "  Role:          general\n"
              "  Default Space: default\n"
              "\n");
    run = test::run_against(server, {"--json", "agents", "show", "my-bot"});
    // JSON output is the stored entry itself, with its empty strings and null, not the fallbacks
    // that the card prints.
    EXPECT_EQ(Json::parse(run.out), profiles()["agentProfiles"][2]);
}

// The message repeats "Other Bot" as typed, not the normalised form. With --json the error object
// goes to stdout and stderr stays empty, but the exit code is still 1.
TEST(AgentsShowTest, UnknownIdNamesTheIdAsTyped) {
    FakeServer server;
    server.on("GET", "/settings/agent-profiles", FakeReply::json(200, profiles()));
    auto run = test::run_against(server, {"agents", "show", "Other Bot"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "Agent Not Found: No agent identity named 'Other Bot'.\n"
              "Run `tolv agents list` to see configured identities.\n");
    EXPECT_EQ(run.code, 1);
    run = test::run_against(server, {"--json", "agents", "show", "Other Bot"});
    EXPECT_EQ(run.out, "{\n  \"error\": \"not_found\",\n  \"id\": \"Other Bot\"\n}\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 1);
}

// The slash breaks the id rule, so the run ends before the list is fetched. Unlike an unknown id,
// this refusal is plain text on stderr even with --json, which is why both modes share the same
// expectations.
TEST(AgentsShowTest, RefusedIdSendsNothing) {
    FakeServer server;
    for (const bool json : {false, true}) {
        const auto run = test::run_against(server, json ? std::vector<std::string>{"--json", "agents", "show", "a/b"}
                                                        : std::vector<std::string>{"agents", "show", "a/b"});
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  "error: Agent profile id must start with a lowercase letter or digit and contain only lowercase "
                  "letters, digits, underscore, dot, colon, or hyphen.\n");
        EXPECT_EQ(run.code, 1);
    }
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace tolv
