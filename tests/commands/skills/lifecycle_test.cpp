// `skills activate`, `deactivate`, `archive`, `dismiss` and `outcome` in process against the fake
// memory server: the --yes gate, the bodies sent and the lines printed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/skills/skill_requests.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::methods_and_targets;
using test::run_against;
using Texts = std::vector<std::string>;

// Begins with two spaces because it is appended directly to an action sentence that already ends
// in a full stop.
const std::string kRemedy =
    "  This changes your skills and expects a human to confirm; re-run with --yes if you intend this.";

// These verbs ask for confirmation before any request: the server sees nothing at all, not even a
// capability question as with eval-case.
TEST(SkillsLifecycleTest, EveryChangeWaitsForYes) {
    struct Case {
        Texts args;
        std::string action;
    };
    // The action sentence names the skill id. The reason given to dismiss is accepted but not
    // repeated in the message.
    const std::vector<Case> cases = {
        {{"skills", "activate", "sk1"}, "Publish this skill live to your connected tools: sk1."},
        {{"skills", "deactivate", "sk1"}, "Turn this skill off (stop materializing it): sk1."},
        {{"skills", "archive", "sk1"}, "Archive this skill (reversible): sk1."},
        {{"skills", "dismiss", "sk1", "--reason", "dup"}, "Discard the suggestion sk1."},
    };
    for (const auto& c : cases) {
        FakeServer server;
        const auto run = run_against(server, c.args);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "Human confirmation required: " + c.action + kRemedy + "\n");
        EXPECT_TRUE(server.requests().empty());

        // The same command with --json moves the refusal from stderr to stdout. The exit code
        // stays 1, so a script can rely on it in either mode.
        Texts json_args = c.args;
        json_args.push_back("--json");
        const auto json_run = run_against(server, json_args);
        EXPECT_EQ(json_run.code, 1);
        EXPECT_EQ(json_run.err, "");
        EXPECT_EQ(Json::parse(json_run.out),
                  (Json{{"error", "confirmation_required"}, {"message", c.action + kRemedy}}));
        // Parsing hides the layout, so the raw text is checked too: its first 36 characters run
        // from the opening brace to the end of the error value, with error as the first key and an
        // indent of two spaces.
        EXPECT_EQ(json_run.out.substr(0, 36), "{\n  \"error\": \"confirmation_required\"");
        EXPECT_TRUE(server.requests().empty());
    }
}

// With --yes each verb sends a single POST to its own path, and the stage printed comes from the
// reply where it has a usable one.
TEST(SkillsLifecycleTest, StageChangesPostAnEmptyObjectAndNameTheStage) {
    struct Case {
        std::string verb;
        Json reply;
        std::string text;
    };
    // The first reply has its stage only inside skill, and that one is printed. In the second a
    // top-level stage is present too and wins, giving draft and not ignored. In the third the
    // stage is a number, so the verb itself stands in for it. Only activate adds the line about
    // the connected tools.
    const std::vector<Case> cases = {
        {"activate", {{"skill", {{"stage", "active"}}}},
         "Skill activated: a/b (stage: active)\nIt's live to your connected tools. See where: tolv skills hosts\n"},
        {"deactivate", {{"stage", "draft"}, {"skill", {{"stage", "ignored"}}}}, "Skill deactivated: a/b (stage: draft)\n"},
        {"archive", {{"stage", 3}}, "Skill archived: a/b (stage: archive)\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("POST", "/skills/a%2Fb/" + c.verb, FakeReply::json(200, c.reply));
        const auto run = run_against(server, {"skills", c.verb, "a/b", "--yes"});
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, c.text);
        // Asking for the only request also shows that no capability question precedes the change.
        EXPECT_EQ(server.only_request().body, "{}");
    }
}

TEST(SkillsLifecycleTest, DismissSendsTheReasonOrNull) {
    FakeServer server;
    server.on("POST", "/skills/sk1/dismiss", FakeReply::json(200, Json::object()));
    // The second run gets a 200 with no body, which --json prints as null and does not treat as an
    // error.
    server.on("POST", "/skills/sk1/dismiss", FakeReply::empty(200));
    const auto plain = run_against(server, {"skills", "dismiss", "sk1", "--yes"});
    EXPECT_EQ(plain.out, "Dismissed: sk1\n");
    const auto json = run_against(server, {"skills", "dismiss", "sk1", "-y", "--reason", "seen it", "--json"});
    EXPECT_EQ(json.code, 0) << json.err;
    EXPECT_EQ(json.out, "null\n");
    const auto requests = server.requests();
    // An assertion, not an expectation, because the lines below index into the list and must not
    // run when it is shorter.
    ASSERT_EQ(requests.size(), 2u);
    // The key is sent even without --reason, with an explicit null as its value.
    EXPECT_EQ(requests[0].body, R"({"rejection_reason":null})");
    EXPECT_EQ(requests[1].body, R"({"rejection_reason":"seen it"})");
}

// Recording an outcome passes no confirmation gate: neither run gives --yes and both succeed.
TEST(SkillsLifecycleTest, OutcomeSendsAllSixKeysWithoutAskingForYes) {
    FakeServer server;
    server.on("POST", "/skills/sk1/outcome", FakeReply::json(200, {{"ok", true}}));
    server.on("POST", "/skills/sk1/outcome", FakeReply::json(200, {{"ok", true}}));
    // The equals sign ties the value to the option despite its leading minus. The version reaches
    // the body as the number -3.
    const auto run = run_against(server, {"skills", "outcome", "sk1", "--version=-3", "--outcome", "failed"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Recorded outcome: sk1: failed\n");
    const auto full = run_against(server, {"skills", "outcome", "sk1", "--version", "4", "--outcome",
                                           "completed_with_deviation", "--deviations", "d", "--missing", "m",
                                           "--failure", "f"});
    EXPECT_EQ(full.code, 0) << full.err;
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Options that were not given are sent as null and not left out, and source is agent although
    // no option sets it. The adjacent literals join into one string, so the key order is checked
    // as well.
    EXPECT_EQ(requests[0].body,
              R"({"skill_version":-3,"outcome":"failed","deviations":null,"missing":null,"failure":null,)"
              R"("source":"agent"})");
    EXPECT_EQ(requests[1].body,
              R"({"skill_version":4,"outcome":"completed_with_deviation","deviations":"d","missing":"m",)"
              R"("failure":"f","source":"agent"})");
}

// Errors in the command line itself exit with 2, where a missing confirmation exits with 1, and
// they are found before any request.
TEST(SkillsLifecycleTest, GrammarRefusalsSendNothing) {
    // The four cases are a stage in capitals, a match without its argument, an enroll given both a
    // path and --all, and --negative combined with --checks-json.
    for (const Texts& args : {Texts{"skills", "list", "--stage", "ACTIVE"}, Texts{"skills", "match"},
                              Texts{"skills", "enroll", "./x", "--all"},
                              Texts{"skills", "eval-case", "add", "s", "--negative", "--checks-json", "[]"}}) {
        FakeServer server;
        const auto run = run_against(server, args);
        EXPECT_EQ(run.code, 2) << testing::PrintToString(args);
        EXPECT_EQ(run.err.substr(0, 7), "error: ") << run.err;
        EXPECT_TRUE(server.requests().empty());
    }
    FakeServer server;
    const auto help = run_against(server, {"skills", "eval-case"});
    // The two streams are joined before the search, so the test does not depend on which of them
    // carries the help.
    EXPECT_NE((help.out + help.err).find("Author and manage benchmark cases"), std::string::npos);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace tolv
