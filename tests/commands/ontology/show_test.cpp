// `ontology` and `ontology show` in process: the request, the no-ontology hint, the report and its
// defaults, and the reply unchanged with --json.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

// A configured reply with a gap or a wrong type in many places, so that one report shows the
// defaults. Lists hold stray numbers among strings, lab has a numeric status and no displayName,
// and one object type and one offOntology entry are not objects at all. Counts include a fraction
// and a negative number. The extra field has no place in the report and is there for the --json
// test.
const Json kConfigured = Json::parse(R"({
  "effective": {
    "configured": true, "revision": 4, "openWorld": false,
    "objectTypes": [
      {"key": "person", "displayName": "Person", "aliases": ["human", 3, "individual"]},
      {"key": "org", "displayName": "Organization", "status": "deprecated", "aliases": []},
      {"key": "team", "displayName": "Team", "status": "active"},
      {"key": "lab", "status": 5},
      "not an object"
    ],
    "linkTypes": [
      {"key": "works_at", "displayName": "Works at", "domain": ["person"], "range": []},
      {"key": "member_of", "displayName": "Member of", "domain": ["person", "team"], "range": ["org", 1]},
      {"key": "funds", "range": ["lab"]},
      {"key": "related"}
    ]
  },
  "stats": {
    "totalEntities": 12,
    "matchedCounts": {"person": 5, "org": 2.5, "team": -3},
    "offOntology": [{"type": "company", "count": 4}, {"type": "city"}, 7]
  },
  "extra": "shown only as JSON"
})");

TEST(OntologyShowTest, NothingConfiguredPrintsTheDraftHint) {
    struct Case {
        std::vector<std::string> args;
        Json reply;
        std::string count;
    };
    // An ontology counts as configured when the field is the boolean true, so the string "true"
    // still leads to the hint, as does an effective that is an array. The total must be an
    // integer: 1.5 and a missing value read as 0, while -2 is printed unchanged.
    const Case cases[] = {
        {{"ontology"}, Json::object(), "0"},
        {{"ontology", "show"}, Json::parse(R"({"effective": {"configured": "true"}, "stats": {"totalEntities": 7}})"),
         "7"},
        {{"ontology", "show"}, Json::parse(R"({"effective": {"configured": false}, "stats": {"totalEntities": 1.5}})"),
         "0"},
        {{"ontology"}, Json::parse(R"({"effective": [], "stats": {"totalEntities": -2}})"), "-2"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("GET", "/settings/ontology", FakeReply::json(200, c.reply));
        const auto run = test::run_against(server, c.args);
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out,
                  "No ontology configured. Your graph uses the standard entity types (" + c.count +
                      " entities).\n"
                      "Draft one from a sentence about your work:\n"
                      "  tolv ontology draft \"antibody discovery lab\"\n")
            << c.reply.dump();
        EXPECT_EQ(server.only_request().target, "/settings/ontology");
    }
}

TEST(OntologyShowTest, SpaceIdIsTheOnlyQueryPair) {
    FakeServer server;
    server.on("GET", "/settings/ontology", FakeReply::json(200, Json::object()));
    // The value holds a space and an ampersand on purpose: sent unencoded, the ampersand would end
    // the pair and start a second one.
    const auto run = test::run_against(server, {"ontology", "show", "--space-id", "S 1&x"});
    ASSERT_EQ(run.code, 0) << run.err;
    const auto request = server.only_request();
    // Comparing the whole list of pairs also shows that nothing else is added to the query.
    EXPECT_EQ(request.query, (test::HeaderPairs{{"spaceId", "S 1&x"}}));
}

TEST(OntologyShowTest, JsonPrintsTheReplyUnchanged) {
    for (const Json& reply : {Json::object(), kConfigured}) {
        FakeServer server;
        server.on("GET", "/settings/ontology", FakeReply::json(200, reply));
        const auto run = test::run_against(server, {"--json", "ontology"});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(Json::parse(run.out), reply);
        // Equality alone is too loose here, since the JSON library takes 1 and 1.0 as equal; the
        // dumped text tells them apart.
        EXPECT_EQ(Json::parse(run.out).dump(), reply.dump());
    }
}

TEST(OntologyShowTest, ReportOfAConfiguredOntology) {
    FakeServer server;
    server.on("GET", "/settings/ontology", FakeReply::json(200, kConfigured));
    const auto run = test::run_against(server, {"ontology", "show"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // How the odd entries of kConfigured come out: non-string aliases and range entries are
    // skipped, a status that is missing or not a string reads as active, and the entry that is not
    // an object still gets a row with blank names. ENTITIES is looked up by key, so org with 2.5
    // and lab with no count show 0, and team keeps its -3. Several domain types are joined with a
    // bar, and an empty or missing list reads as any.
    EXPECT_EQ(run.out,
              "\n"
              "Kdiredava Ontology  revision 4 \u00B7 12 entities \u00B7 quarantine unknown types\n"
              "┌───────────────────────────────────────────────────────────────┐\n"
              "│ TYPE    NAME          ALIASES            STATUS      ENTITIES │\n"
              "╞═══════════════════════════════════════════════════════════════╡\n"
              "│ person  Person        human, individual  active      5        │\n"
              "│ org     Organization                     deprecated  0        │\n"
              "│ team    Team                             active      -3       │\n"
              "│ lab                                      active      0        │\n"
              "│                                          active      0        │\n"
              "└───────────────────────────────────────────────────────────────┘\n"
              "\n"
              "Seen outside your vocabulary:\n"
              "  company  4 entities\n"
              "  city  0 entities\n"
              "    0 entities\n"
              "  Fold these in with `tolv ontology retype --from <stored> --to <declared>` or wait for curator proposals.\n"
              "\n"
              "┌──────────────────────────────────────────┐\n"
              "│ LINK       NAME       FROM -> TO         │\n"
              "╞══════════════════════════════════════════╡\n"
              "│ works_at   Works at   person -> any      │\n"
              "│ member_of  Member of  person|team -> org │\n"
              "│ funds                 any -> lab         │\n"
              "│ related               any -> any         │\n"
              "└──────────────────────────────────────────┘\n"
              "\n");
}

TEST(OntologyShowTest, OpenWorldUnlessTheBooleanFalse) {
    // An ontology is open unless told otherwise: a missing value and the string "false" both read
    // as open world, and the boolean false alone switches to quarantine.
    for (const auto& [open_world, mode] : std::vector<std::pair<Json, std::string>>{
             {true, "open world"}, {nullptr, "open world"}, {"false", "open world"}, {false, "quarantine unknown types"}}) {
        Json reply = Json::parse(R"({"effective": {"configured": true, "objectTypes": []}})");
        // Null means that the key is left out, not that it is stored as null.
        if (!open_world.is_null()) {
            reply["effective"]["openWorld"] = open_world;
        }
        FakeServer server;
        server.on("GET", "/settings/ontology", FakeReply::json(200, reply));
        const auto run = test::run_against(server, {"ontology"});
        ASSERT_EQ(run.code, 0) << run.err;
        // No rows: the table still has its header; no off-vocabulary lines, no links table.
        EXPECT_EQ(run.out,
                  "\n"
                  "Kdiredava Ontology  revision 0 \u00B7 0 entities \u00B7 " + mode + "\n"
                  "┌───────────────────────────────────────┐\n"
                  "│ TYPE  NAME  ALIASES  STATUS  ENTITIES │\n"
                  "╞═══════════════════════════════════════╡\n"
                  "└───────────────────────────────────────┘\n"
                  "\n")
            << open_world.dump();
    }
}

TEST(OntologyShowTest, AtMostTwelveOffVocabularyTypes) {
    Json reply = Json::parse(R"({"effective": {"configured": true}, "stats": {"offOntology": []}})");
    // Fifteen entries go past the limit of twelve, and each count equals its number, so a wrong
    // order or a mixed-up count would show in the text.
    for (int i = 1; i <= 15; ++i) {
        // The list of pairs becomes one object, because each inner pair starts with a string.
        reply["stats"]["offOntology"].push_back({{"type", "t" + std::to_string(i)}, {"count", i}});
    }
    FakeServer server;
    server.on("GET", "/settings/ontology", FakeReply::json(200, reply));
    const auto run = test::run_against(server, {"ontology"});
    ASSERT_EQ(run.code, 0) << run.err;
    std::string expected = "\nSeen outside your vocabulary:\n";
    for (int i = 1; i <= 12; ++i) {
        expected += "  t" + std::to_string(i) + "  " + std::to_string(i) + " entities\n";
    }
    // The advice follows directly after t12, so there is no line about the three types left out.
    expected +=
        "  Fold these in with `tolv ontology retype --from <stored> --to <declared>` or wait for curator "
        "proposals.\n\n";
    // Searched for inside the output, because the heading and the empty table around it are
    // checked by other tests.
    EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("t13"), std::string::npos);
}

TEST(OntologyShowTest, FailuresPrintNothingAndSendNothingForANulInTheSpaceId) {
    FakeServer server;
    server.on("GET", "/settings/ontology", FakeReply::json(500, {{"detail", "boom"}}));
    const auto failed = test::run_against(server, {"ontology"});
    EXPECT_EQ(failed.code, 1);
    // A failed request must not leave half a report on stdout.
    EXPECT_EQ(failed.out, "");
    EXPECT_NE(failed.err.find("500"), std::string::npos) << failed.err;

    FakeServer quiet;
    // The explicit length is needed: built from the literal alone, the string would end at the
    // zero byte and hold just "a", which has nothing to refuse.
    const auto nul = test::run_against(quiet, {"ontology", "show", "--space-id", std::string("a\0b", 3)});
    EXPECT_EQ(nul.err, "error: Space ID must not contain NUL characters\n");
    EXPECT_EQ(nul.out, "");
    EXPECT_EQ(nul.code, 1);
    // The space ID is checked before the request is built up and sent, so the server sees nothing.
    EXPECT_TRUE(quiet.requests().empty());
}

}  // namespace
}  // namespace tolv
