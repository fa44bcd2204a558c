// `skills list`, `match` and `show` in process against the fake memory server.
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

// The four rows walk the fallbacks of the heading. A text name wins, a missing name gives way to
// the title, and with neither the id stands in, so the last row reads "only-id  only-id". A name
// that is present but not text does not fall through: 5 leaves the name blank although a title is
// there.
TEST(SkillsListTest, SendsLimitThenStageAndRendersTwoLinesPerSkill) {
    FakeServer server;
    server.on("GET", "/skills", FakeReply::json(200, Json::parse(R"({"skills": [
        {"name": "release-checklist", "id": "sk_12", "stage": "active", "verification": {"state": "proven"},
         "use_count": 7, "headline": "Ship a release"},
        {"title": "Titled", "id": "sk2", "use_count": 3.0, "headline": ""},
        {"name": 5, "title": "ignored", "id": "sk3", "stage": "draft", "use_count": "3", "headline": 4},
        {"id": "only-id", "verification": {"proven": 1}}
    ]})")));
    const auto run = run_against(server, {"skills", "list"});
    EXPECT_EQ(run.code, 0) << run.err;
    // A use_count counts when it is an integer: 7 prints as 7, while 3.0, "3" and a missing one
    // print as 0. An empty headline still gets its separator, hence the trailing space after
    // "Titled", whereas a number or a missing headline drops the separator too. A missing stage
    // shows as "?".
    EXPECT_EQ(run.out,
              "release-checklist  sk_12\n"
              "  active \u00b7 trust:Proven \u00b7 used:7 \u00b7 Ship a release\n"
              "Titled  sk2\n"
              "  ? \u00b7 trust:\u2014 \u00b7 used:0 \u00b7 \n"
              "  sk3\n"
              "  draft \u00b7 trust:\u2014 \u00b7 used:0\n"
              "only-id  only-id\n"
              "  ? \u00b7 trust:Checked \u00b7 used:0\n");
    // The whole target is compared as one string, so this pins the order of the parameters as well
    // as the defaults of 100 and active.
    EXPECT_EQ(methods_and_targets(server), Texts{"GET /skills?limit=100&stage=active"});
}

TEST(SkillsListTest, AllStagesSendOnlyTheLimitAndAnEmptyListPointsToImport) {
    // A reply without "skills", one with an empty array and one with an object in its place must
    // read alike, as no skills.
    for (const Json& reply : {Json::object(), Json{{"skills", Json::array()}}, Json{{"skills", Json::object()}}}) {
        FakeServer server;
        server.on("GET", "/skills", FakeReply::json(200, reply));
        // Stage "all" is not passed on as a value but drops the parameter, and a limit of 0 is
        // sent as given instead of turning into the default 100.
        const auto run = run_against(server, {"skills", "ls", "--stage", "all", "-n", "0"});
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, "No skills. Import: tolv skills import <github-url>\n") << reply.dump();
        EXPECT_EQ(methods_and_targets(server), Texts{"GET /skills?limit=0"});
    }
}

TEST(SkillsListTest, JsonPrintsTheReplyUnchanged) {
    FakeServer server;
    // The keys are out of alphabetical order on purpose: a JSON type that sorts its members would
    // print "a" before "z" and fail here.
    server.on("GET", "/skills", FakeReply::json(200, Json::parse(R"({"skills": [], "z": 1, "a": 2})")));
    const auto run = run_against(server, {"--json", "skills", "list", "--stage", "draft"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "{\n  \"skills\": [],\n  \"z\": 1,\n  \"a\": 2\n}\n");
    EXPECT_EQ(methods_and_targets(server), Texts{"GET /skills?limit=100&stage=draft"});
}

TEST(SkillsMatchTest, JoinsTheTaskAndShowsScoresWithTwoDecimals) {
    FakeServer server;
    // Unlike in the list, the id does not stand in for a missing name: the third match starts with
    // a blank one. Integer scores get decimals too (2 gives 2.00), a score that is text gives a
    // dash, and a description that is missing or not text prints no second line.
    server.on("GET", "/skills/match", FakeReply::json(200, Json::parse(R"({"matches": [
        {"name": "builder", "id": "s1", "score": 0.5, "description": "Fixes builds"},
        {"title": "T", "id": "s2", "score": 2},
        {"id": "s3", "score": "high", "description": 7}
    ]})")));
    const auto run = run_against(server, {"skills", "match", "fix", "the", "build"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out,
              "builder  s1  score=0.50\n"
              "  Fixes builds\n"
              "T  s2  score=2.00\n"
              "  s3  score=\u2014\n"
              "Read one: tolv skills show <id>\n");
    const auto request = server.only_request();
    // The three words arrive as one "q" joined by single spaces, and 5 is the limit when -n is not
    // given.
    EXPECT_EQ(request.query, (test::HeaderPairs{{"q", "fix the build"}, {"limit", "5"}}));
}

TEST(SkillsMatchTest, NoMatchesSaySoWithoutTheReadHint) {
    FakeServer server;
    server.on("GET", "/skills/match", FakeReply::json(200, Json::object()));
    const auto run = run_against(server, {"skills", "match", "x", "-n", "2"});
    EXPECT_EQ(run.out, "No active skill matches this task.\n");
    EXPECT_EQ(methods_and_targets(server), Texts{"GET /skills/match?q=x&limit=2"});
}

TEST(SkillsShowTest, MetadataThenTheBodyUnderItsMarker) {
    struct Case {
        Json reply;
        std::string text;
    };
    // Null or missing members and an empty trigger list print no line, but trust is printed even
    // for a reply that is an array. The body ends in exactly one newline: "1. go" gains one,
    // "ends\n" gets no second.
    const std::vector<Case> cases = {
        {Json::parse(R"({"name": "n", "title": null, "id": "sk1", "version": 3, "kind": "procedure",
                        "verification": {"status": "in review"}, "use_count": 2, "description": "d",
                        "triggers": ["a", 2], "body": "# Steps\n1. go"})"),
         "name: n\nid: sk1\nkind: procedure\nversion: 3\ntrust: In review\nuse_count: 2\ndescription: d\n"
         "triggers: a, 2\n\n--- SKILL.md ---\n# Steps\n1. go\n"},
        {Json::parse(R"({"id": "sk1", "triggers": [], "skill_md": "ends\n"})"),
         "id: sk1\ntrust: \u2014\n\n--- SKILL.md ---\nends\n"},
        // A body key that is not text hides skill_md; an empty body prints no section.
        {Json::parse(R"({"id": "sk1", "body": 5, "skill_md": "x"})"), "id: sk1\ntrust: \u2014\n"},
        {Json::parse(R"({"id": "sk1", "body": ""})"), "id: sk1\ntrust: \u2014\n"},
        {Json::array(), "trust: \u2014\n"},
    };
    for (const auto& c : cases) {
        // A fresh server for each case keeps the recorded requests down to the one checked below.
        FakeServer server;
        server.on("GET", "/skills/sk1", FakeReply::json(200, c.reply));
        const auto run = run_against(server, {"skills", "show", "sk1"});
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, c.text) << c.reply.dump();
        EXPECT_EQ(methods_and_targets(server), Texts{"GET /skills/sk1?include_body=true"});
    }
}

TEST(SkillsShowTest, NoBodyEncodesTheIdAndLeavesTheBodyOut) {
    FakeServer server;
    // The id must stay one path segment, so its slash is sent as %2F and its space as %20. The
    // reply carries a body despite include_body=false, which shows that the client leaves it out
    // itself.
    server.on("GET", "/skills/a%2Fb%20c", FakeReply::json(200, {{"id", "a/b c"}, {"body", "hidden"}}));
    const auto run = run_against(server, {"skills", "cat", "a/b c", "--no-body"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "id: a/b c\ntrust: \u2014\n");
    EXPECT_EQ(methods_and_targets(server), Texts{"GET /skills/a%2Fb%20c?include_body=false"});
}

TEST(SkillsShowTest, ControlCharactersOfTheBodyAreNeutralised) {
    FakeServer server;
    // ESC and BEL frame a terminal title sequence. Each is replaced by U+FFFD while the newline
    // stays. The letter after \x07 must not be a hex digit, or it would become part of the escape.
    server.on("GET", "/skills/sk1", FakeReply::json(200, {{"body", "a\x1b]0;title\x07z\n"}}));
    const auto run = run_against(server, {"skills", "show", "sk1"});
    EXPECT_EQ(run.out, "trust: \u2014\n\n--- SKILL.md ---\na\uFFFD]0;title\uFFFDz\n");
}

TEST(SkillsShowTest, BlankIdsAndFailedRequests) {
    FakeServer server;
    const auto blank = run_against(server, {"skills", "show", " "});
    EXPECT_EQ(blank.code, 1);
    EXPECT_EQ(blank.err, "Invalid Input: No skill ID provided\n");
    // Checked before the next run, which records its own request on this same server.
    EXPECT_TRUE(server.requests().empty());

    server.on("GET", "/skills/gone", FakeReply::json(404, {{"detail", "Skill not found"}}));
    const auto failed = run_against(server, {"skills", "show", "gone"});
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_NE(failed.err.find("returned 404"), std::string::npos) << failed.err;
}

}  // namespace
}  // namespace tolv
