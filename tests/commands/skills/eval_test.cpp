// `skills eval` and `skills eval-case` in process against the fake memory server: the capability
// gate first, then the report, the cases and the --yes gate of a deletion.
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
using test::script_feature;
using Texts = std::vector<std::string>;

// With the feature off, each command stops after one GET /capabilities, with exit code 1 and the
// same message. The second add gives neither --checks-json nor --negative, and the delete has no
// --yes. Each of those is refused on its own account once the feature is on, so seeing the
// capability message here shows that the gate comes before both checks.
TEST(SkillsEvalTest, WithoutTheFeatureOnlyTheCapabilitiesAreAsked) {
    for (const Texts& args :
         {Texts{"skills", "eval", "sk1"}, Texts{"skills", "eval-case", "list", "sk1"},
          Texts{"skills", "eval-case", "add", "sk1", "--task", "t", "--checks-json", "{}"},
          Texts{"skills", "eval-case", "add", "sk1", "--task", "t"},
          Texts{"skills", "eval-case", "delete", "sk1", "t1"}}) {
        // A new server for each argument list keeps the recorded requests to those of a single
        // run.
        FakeServer server;
        script_feature(server, "skill_evaluation", false);
        const auto run = run_against(server, args);
        EXPECT_EQ(run.code, 1) << testing::PrintToString(args);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "error: skill_evaluation is not available on this deployment yet\n");
        EXPECT_EQ(methods_and_targets(server), Texts{"GET /capabilities"});
    }
}

// The id a/b travels as a%2Fb, so its slash does not split the path, while the re-run hint repeats
// it as typed.
TEST(SkillsEvalTest, RendersCountsSummaryStaleAndLastRun) {
    FakeServer server;
    script_feature(server, "skill_evaluation", true);
    // The counts come from "summary": its green 3 is printed and the outer green 9 is not. Neither
    // proven 0 nor skipped 2.0 shows in the line. The measurements are printed once each in byte
    // order, which puts Zeta before accuracy. The case without a measurement and the bare 3 in the
    // list are passed over without an error.
    server.on("GET", "/skills/a%2Fb/eval", FakeReply::json(200, Json::parse(R"({
        "summary": {"total": 5, "green": 3, "failed": 1, "pending": 1, "proven": 0, "skipped": 2.0},
        "green": 9, "proof_state": "proving", "run_id": "r1",
        "cases": [{"measurement": "speed"}, {"measurement": "accuracy"}, {"measurement": "speed"}, {},
                  {"measurement": "Zeta"}, 3],
        "message": "Looks good", "stale": true, "last_run_at": "2026-01-02T03:04:05Z"})")));
    const auto run = run_against(server, {"skills", "eval", "a/b"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out,
              "5 cases  3 passing  1 failed  1 pending\n"
              "proof: proving\n"
              "run: r1\n"
              "measurements: Zeta, accuracy, speed\n"
              "Looks good\n"
              "The last run is stale (procedure, benchmark, or evaluator changed). Re-run: tolv skills eval a/b "
              "--run\n"
              "last run: 2026-01-02T03:04:05Z\n");
    EXPECT_EQ(methods_and_targets(server), (Texts{"GET /capabilities", "GET /skills/a%2Fb/eval"}));
}

// The output is compared whole, so each report must give its first line and nothing after it.
TEST(SkillsEvalTest, CountsLine) {
    struct Case {
        Json report;
        std::string first_line;
    };
    // A total of 1 takes the singular "case", and a total of 0 is still printed as "0 cases".
    // Without a summary the counts are read from the top level, where the text "2" for neutral is
    // not counted. An empty summary object still takes precedence, so the total of 4 beside it is
    // ignored and the report reads as having no cases. The text "true" for stale is not the
    // boolean, so no stale notice follows.
    const std::vector<Case> cases = {
        {{{"summary", {{"total", 1}, {"green", 1}}}}, "1 case  1 passing"},
        {{{"total", 0}}, "0 cases"},
        {{{"should_not_trigger", 2}, {"negative", 1}, {"neutral", "2"}}, "1 negative  2 should-not-trigger"},
        {{{"summary", Json::object()}, {"total", 4}}, "No benchmark cases yet."},
        {{{"stale", "true"}}, "No benchmark cases yet."},
    };
    for (const auto& c : cases) {
        FakeServer server;
        script_feature(server, "skill_evaluation", true);
        server.on("GET", "/skills/sk1/eval", FakeReply::json(200, c.report));
        // --strict is accepted without --run, and the command still reads the report with a GET
        // instead of starting a run.
        const auto run = run_against(server, {"skills", "eval", "sk1", "--strict"});
        EXPECT_EQ(run.out, c.first_line + "\n") << c.report.dump();
    }
}

// Strictness goes in the query while the body stays an empty object. With --json the reply is
// printed as indented JSON in place of the counts line.
TEST(SkillsEvalTest, RunPostsWithStrictInThePath) {
    FakeServer server;
    script_feature(server, "skill_evaluation", true);
    // One reply is scripted for each of the two runs below. The route is given without a query,
    // yet it answers requests that carry ?strict=.
    server.on("POST", "/skills/sk1/eval/run", FakeReply::json(200, {{"total", 2}}));
    server.on("POST", "/skills/sk1/eval/run", FakeReply::json(200, {{"total", 2}}));
    EXPECT_EQ(run_against(server, {"skills", "eval", "sk1", "--run", "--strict"}).out, "2 cases\n");
    EXPECT_EQ(run_against(server, {"skills", "eval", "sk1", "--run", "--json"}).out, "{\n  \"total\": 2\n}\n");
    // strict is sent in both cases, as false when the flag is missing, and each run asks for the
    // capabilities anew.
    EXPECT_EQ(methods_and_targets(server), (Texts{"GET /capabilities", "POST /skills/sk1/eval/run?strict=true",
                                            "GET /capabilities", "POST /skills/sk1/eval/run?strict=false"}));
    // Index 0 is the capability request, so index 1 is the first POST.
    EXPECT_EQ(server.requests()[1].body, "{}");
}

// Each line holds id, expectation and task, separated by tabs, and a case with missing fields
// keeps its line and both tabs.
TEST(SkillsEvalCaseTest, ListShowsOneTabbedLinePerCase) {
    FakeServer server;
    script_feature(server, "skill_evaluation", true);
    // The second case has no task_id, shown as "-", and its expectation 4 is not text, so it reads
    // as "output". The empty object takes the same two defaults and an empty task, which leaves
    // its line ending in a tab.
    server.on("GET", "/skills/sk1/eval/cases", FakeReply::json(200, Json::parse(R"({"cases": [
        {"task_id": "t1", "expectation": "should_not_trigger", "task": "near miss"},
        {"expectation": 4, "task": "plain"}, {}]})")));
    // Replies for one route are served in the order they were scripted, so this empty list answers
    // the second run, which prints a sentence instead of nothing.
    server.on("GET", "/skills/sk1/eval/cases", FakeReply::json(200, {{"cases", Json::array()}}));
    EXPECT_EQ(run_against(server, {"skills", "eval-case", "list", "sk1"}).out,
              "t1\tshould_not_trigger\tnear miss\n-\toutput\tplain\n-\toutput\t\n");
    EXPECT_EQ(run_against(server, {"skills", "eval-case", "list", "sk1"}).out, "No authored benchmark cases.\n");
}

// The body is compared as text, not as parsed JSON, so a change in key order fails here even when
// the values are the same.
TEST(SkillsEvalCaseTest, AddSendsTheCaseInKeyOrder) {
    struct Case {
        Texts extra;
        std::string body;
        Json reply;
        std::string text;
    };
    // --task takes several words and may be repeated; both ways the parts are joined with single
    // spaces. --negative changes the expectation and leaves the checks key out, whereas an
    // explicit [] is still sent as an empty list. The last case gives the flags in the other order
    // without moving the keys, and its empty reply leaves the id in the printed line blank.
    const std::vector<Case> cases = {
        {{"--task", "write", "a", "haiku", "--checks-json", R"([{"contains":"x"}])"},
         R"({"task":"write a haiku","status":"green","expectation":"output","checks":[{"contains":"x"}]})",
         {{"task_id", "t9"}, {"expectation", "output"}},
         "Added output case: t9\n"},
        {{"--task", "near", "--task", "miss", "--negative"},
         R"({"task":"near miss","status":"green","expectation":"should_not_trigger"})",
         {{"task_id", "t2"}, {"expectation", "should_not_trigger"}},
         "Added should_not_trigger case: t2\n"},
        {{"--checks-json", "[]", "--task", "t"},
         R"({"task":"t","status":"green","expectation":"output","checks":[]})",
         Json::object(),
         "Added output case: \n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        script_feature(server, "skill_evaluation", true);
        server.on("POST", "/skills/sk1/eval/cases", FakeReply::json(200, c.reply));
        Texts args = {"skills", "eval-case", "add", "sk1"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto run = run_against(server, args);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, c.text);
        // The capability request comes first, so the POST is the last one recorded.
        EXPECT_EQ(server.requests().back().body, c.body);
    }
}

TEST(SkillsEvalCaseTest, AddRefusesBadChecksAfterTheCapabilityOnly) {
    struct Case {
        Texts extra;
        std::string error_start;
    };
    // {} is valid JSON of the wrong type, so its message ends there. [ does not parse, and further
    // text follows the colon, which is why only the start of the error is compared. The last case
    // has neither checks nor --negative.
    const std::vector<Case> cases = {
        {{"--checks-json", "{}"}, "error: --checks-json must be a JSON array\n"},
        {{"--checks-json", "["}, "error: --checks-json must be a JSON array: "},
        {{}, "error: choose --negative for a should-not-trigger case or provide --checks-json\n"},
    };
    for (const auto& c : cases) {
        // --json does not move these errors: they stay on stderr with the same wording, and no
        // case is posted.
        for (const bool json : {false, true}) {
            FakeServer server;
            script_feature(server, "skill_evaluation", true);
            Texts args = {"skills", "eval-case", "add", "sk1", "--task", "t"};
            args.insert(args.end(), c.extra.begin(), c.extra.end());
            if (json) {
                args.push_back("--json");
            }
            const auto run = run_against(server, args);
            EXPECT_EQ(run.code, 1);
            EXPECT_EQ(run.err.substr(0, c.error_start.size()), c.error_start) << run.err;
            EXPECT_EQ(methods_and_targets(server), Texts{"GET /capabilities"});
        }
    }
}

// The refusal is checked first and the confirmed deletion second, on the same server, so one
// request record covers both runs.
TEST(SkillsEvalCaseTest, DeleteWaitsForYesAndEncodesBothIds) {
    FakeServer server;
    script_feature(server, "skill_evaluation", true);
    // The feature is on, so the missing --yes is what stops this run. With --json the refusal is
    // an object on stdout.
    const auto refused = run_against(server, {"skills", "eval-case", "delete", "sk1", "t/1", "--json"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(Json::parse(refused.out)["error"], "confirmation_required");
    EXPECT_EQ(Json::parse(refused.out)["message"],
              "Delete this benchmark case?  This changes your skills and expects a human to confirm; re-run with "
              "--yes if you intend this.");
    server.on("GET", "/capabilities", FakeReply::json(200, {{"service", "tolv-server"}}));
    // Both ids are encoded as single path segments: the space becomes %20 and the slash %2F. The
    // printed confirmation shows t/1 as typed.
    server.on("DELETE", "/skills/s%20k/eval/cases/t%2F1", FakeReply::json(200, {{"deleted", true}}));
    const auto deleted = run_against(server, {"skills", "eval-case", "delete", "s k", "t/1", "--yes"});
    EXPECT_EQ(deleted.code, 0) << deleted.err;
    EXPECT_EQ(deleted.out, "Deleted benchmark case: t/1\n");
    // The first GET belongs to the refused run, which therefore sent no DELETE. The other two
    // requests are the confirmed run.
    EXPECT_EQ(methods_and_targets(server),
              (Texts{"GET /capabilities", "GET /capabilities", "DELETE /skills/s%20k/eval/cases/t%2F1"}));
}

// The id is a single space, so an argument is present but blank. --yes is given to rule out the
// confirmation gate as the reason for the refusal, and no DELETE is sent.
TEST(SkillsEvalCaseTest, DeleteRefusesABlankCaseIdAfterTheCapability) {
    FakeServer server;
    script_feature(server, "skill_evaluation", true);
    const auto refused = run_against(server, {"skills", "eval-case", "delete", "sk1", " ", "--yes"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "Invalid Input: No benchmark case ID provided\n");
    EXPECT_EQ(methods_and_targets(server), Texts{"GET /capabilities"});
}

}  // namespace
}  // namespace tolv
