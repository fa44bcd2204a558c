// `rules list` and `rules show` in process against the fake server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_server/fake_server.h"
#include "support/run_line.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

// One rule of each shape the readers fall back on, and one element that is not a rule.
Json mixed_rules() {
    // The rows appear in tables in this order. 7.5 is a number but not an integer, -3 is a
    // negative integer that must survive, and `Archived` differs only in case from the status the
    // filter drops.
    return {{"rules",
             {{{"id", "g"}, {"title", "Global"}, {"scope", "global"}, {"priority", 90}},
              {{"id", "n"}, {"title", "No scope"}, {"priority", 7.5}},
              {{"id", "e"}, {"title", "Empty scope"}, {"scope", ""}, {"status", ""}},
              {{"id", "s"}, {"title", "Space"}, {"scope", "space"}, {"status", "draft"}, {"priority", -3}},
              {{"id", "a"}, {"title", "Agent"}, {"scope", "agent"}, {"agentProfileId", "bot"}, {"status", "Archived"}},
              {{"id", "x"}, {"title", "Gone"}, {"scope", "global"}, {"status", "archived"}},
              "not a rule",
              {{"id", "o"}, {"scope", "other"}, {"spaceId", "S1"}}}}};
}

TEST(RulesListTest, TableWithReadingDefaultsAndTheArchivedFilter) {
    FakeServer server;
    server.on("GET", "/settings/rules", FakeReply::json(200, mixed_rules()));
    const auto run = test::run_against(server, {"rules", "list"});
    // Traced by row: n has priority 7.5, which falls back to 50; e has empty scope and status,
    // read as global and active; s is a space rule without a space id, so its target is `default`;
    // a stays because the archived filter is case-sensitive. For o the unknown scope is shown as
    // it is, and its `spaceId` is not used as the target. The plain string in the list is skipped.
    EXPECT_EQ(run.out,
              "┌──────────────────────────────────────────────────────┐\n"
              "│ ID  TITLE        SCOPE   TARGET   STATUS    PRIORITY │\n"
              "╞══════════════════════════════════════════════════════╡\n"
              "│ g   Global       global  global   active    90       │\n"
              "│ n   No scope     global  global   active    50       │\n"
              "│ e   Empty scope  global  global   active    50       │\n"
              "│ s   Space        space   default  draft     -3       │\n"
              "│ a   Agent        agent   bot      Archived  50       │\n"
              "│ o                other   global   active    50       │\n"
              "└──────────────────────────────────────────────────────┘\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 0);
}

TEST(RulesListTest, JsonKeepsOnlyTheFilteredObjects) {
    FakeServer server;
    server.on("GET", "/settings/rules", FakeReply::json(200, mixed_rules()));
    // `--json` is accepted both before the command, as here, and after it, as in the next run.
    auto run = test::run_against(server, {"--json", "rules", "list", "--scope", "global"});
    // A rule without a string scope displays as global but is not one for the filter.
    EXPECT_EQ(Json::parse(run.out).dump(),
              R"({"rules":[{"id":"g","title":"Global","scope":"global","priority":90}]})");
    EXPECT_EQ(run.code, 0);
    run = test::run_against(server, {"rules", "list", "--scope", "global", "--all", "--json"});
    // `--all` brings back the archived x beside g. n and e still fail the scope filter, which
    // compares the stored value and not the displayed default.
    EXPECT_EQ(Json::parse(run.out)["rules"].size(), 2u);
    EXPECT_EQ(Json::parse(run.out)["rules"][1]["id"], "x");
    // Neither `--scope` nor `--all` changes the request: both filters work on the reply.
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.target, "/settings/rules");
    }
}

TEST(RulesListTest, NothingLeftIsNoRulesYet) {
    FakeServer server;
    // The list is not empty on the server; the archived filter empties it.
    server.on("GET", "/settings/rules", FakeReply::json(200, {{"rules", {{{"id", "x"}, {"status", "archived"}}}}}));
    auto run = test::run_against(server, {"rules", "list"});
    EXPECT_EQ(run.out, "No rules yet.\n");
    EXPECT_EQ(run.code, 0);
    // JSON mode keeps the same shape when nothing is left, an empty array in place of the
    // sentence, so a script can read `rules` either way.
    run = test::run_against(server, {"rules", "list", "--json"});
    EXPECT_EQ(run.out, "{\n  \"rules\": []\n}\n");
    // A reply without a `rules` member counts as an empty list, not as an error.
    server.on("GET", "/settings/rules", FakeReply::json(200, {{"other", 1}}));
    run = test::run_against(server, {"rules"});
    EXPECT_EQ(run.out, "No rules yet.\n");
}

TEST(RulesShowTest, DetailBlock) {
    FakeServer server;
    // In r1 the empty title makes the id the heading. Of its tags the blank one and the number 3
    // are left out, while `ops ` is printed with its trailing space, hence `ops , x`. The escape
    // character in the body becomes U+FFFD, so it cannot act as a terminal control sequence.
    server.on("GET", "/settings/rules",
              FakeReply::json(200, {{"rules",
                                     {{{"id", "r1"},
                                       {"title", ""},
                                       {"scope", "space"},
                                       {"priority", 7.5},
                                       {"tags", {" ", "ops ", 3, "x"}},
                                       {"body", "Keep \x1b answers short."}},
                                      {{"id", "r2"}, {"title", "Two"}, {"tags", {" ", ""}}, {"scope", "agent"}}}}}));
    auto run = test::run_against(server, {"rules", "show", "r1"});
    EXPECT_EQ(run.out,
              "\nr1\n"
              "  ID:       r1\n"
              "  Scope:    space\n"
              "  Target:   default\n"
              "  Status:   active\n"
              "  Priority: 50\n"
              "  Tags:     ops , x\n"
              "\nKeep \xEF\xBF\xBD answers short.\n\n");
    EXPECT_EQ(run.code, 0);
    run = test::run_against(server, {"rules", "show", "r2"});
    // An agent rule without a profile id has an empty target. Tags that are all blank remove the
    // whole Tags line, and a missing body leaves only empty lines.
    EXPECT_EQ(run.out,
              "\nTwo\n  ID:       r2\n  Scope:    agent\n  Target:   \n  Status:   active\n  Priority: 50\n\n\n\n");
    // JSON shows the stored object: the blank tags stay and no default status or priority is
    // added.
    run = test::run_against(server, {"rules", "show", "r2", "--json"});
    EXPECT_EQ(Json::parse(run.out).dump(), R"({"id":"r2","title":"Two","tags":[" ",""],"scope":"agent"})");
}

TEST(RulesShowTest, UnknownIdWritesToStderrInBothModes) {
    FakeServer server;
    server.on("GET", "/settings/rules", FakeReply::json(200, {{"rules", {{{"id", "r1"}}}}}));
    for (const bool json : {false, true}) {
        // The id is compared exactly as typed, so the leading space keeps ` r1` from matching the
        // stored `r1`.
        std::vector<std::string> line = {"rules", "show", " r1"};
        if (json) {
            line.push_back("--json");
        }
        const auto run = test::run_against(server, line);
        EXPECT_EQ(run.out, "");
        // The same plain text appears on stderr with `--json` too, and stdout stays empty.
        EXPECT_EQ(run.err, "Rule Not Found: No rule named ' r1' exists.\nRun `tolv rules` to list rules.\n");
        EXPECT_EQ(run.code, 1);
    }
}

TEST(RulesListTest, AFailedRequestIsTheCommandsError) {
    FakeServer server;
    server.on("GET", "/settings/rules", FakeReply::json(500, {{"detail", "boom"}}));
    const auto run = test::run_against(server, {"rules", "list"});
    EXPECT_EQ(run.out, "");
    // Only the server's detail is looked for, so the wording around it may change without failing
    // this test.
    EXPECT_NE(run.err.find("boom"), std::string::npos) << run.err;
    EXPECT_EQ(run.code, 1);
}

}  // namespace
}  // namespace tolv
