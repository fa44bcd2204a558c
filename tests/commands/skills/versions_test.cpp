// `skills refine`, `sharpen`, `replace-body`, `edit` and `apply` in process against the fake memory
// server: content sources, the --yes gate, the requests and the lines printed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/skills/skill_requests.h"
#include "fake_server/run_against.h"
#include "support/memory_file_system.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::methods_and_targets;
using test::run_against;
using test::run_with_files;
using test::script_feature;
using Texts = std::vector<std::string>;

// Tail of the refusals expected below. The two leading spaces set it off from the sentence it
// follows on the same line, and it has no newline, so each expectation adds its own.
const std::string kVersionsRemedy =
    "  This changes your skills and expects a human to confirm; re-run with --yes if you intend this.";

// Content is loaded before the confirmation gate, so a bad source is reported as such even when
// --yes is missing. Neither failure may reach the server.
TEST(SkillsStageBodyTest, RefusedWithoutYesAfterTheContentIsRead) {
    FakeServer server;
    const auto run = run_against(server, {"skills", "replace-body", "sk1", "--stdin"}, {.stdin_text = "hi\n"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Human confirmation required: Stage this exact SKILL.md as a reviewed new version: sk1." +
                           kVersionsRemedy + "\n");
    EXPECT_TRUE(server.requests().empty());

    test::MemoryFileSystem fs;
    // There is no --yes here either. Were the gate to run first, this would print the confirmation
    // text instead of the file error.
    const auto missing = run_with_files(server, {"skills", "body", "sk1", "--file", "/nope.md"}, fs);
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, "error: No such file or directory\n");
    EXPECT_TRUE(server.requests().empty());
}

// The body comes from --stdin, --file or --body, and with none of them an empty body is still
// staged. The version is shown only for an integer: 4 prints "(v4)" while 4.0 prints nothing. The
// edit row shows that the path "skill.md", in lower case, is staged as the skill's body and not
// written as an asset.
TEST(SkillsStageBodyTest, SourcesInOrderAndTheStagedVersion) {
    struct Case {
        Texts args;
        std::string stdin_text;
        std::string body;
        Json reply;
        std::string first_line;
    };
    const std::vector<Case> cases = {
        {{"skills", "replace-body", "a/b", "--yes", "--stdin"}, "piped\n", "piped\n",
         {{"pending_version", {{"version", 4}}}}, "Staged your exact SKILL.md (v4)."},
        {{"skills", "replace-body", "a/b", "--yes", "--file", "/skill/new.md"}, "", "from file",
         {{"pending_version", {{"version", 4.0}}}}, "Staged your exact SKILL.md."},
        {{"skills", "replace-body", "a/b", "--yes"}, "", "", Json::object(), "Staged your exact SKILL.md."},
        {{"skills", "edit", "a/b", "skill.md", "--body", "X", "--yes"}, "", "X",
         {{"pending_version", {{"version", 4}}}}, "Staged your exact SKILL.md (v4)."},
    };
    for (const auto& c : cases) {
        // A new server for each row keeps only_request valid, since it expects a single request in
        // the log.
        FakeServer server;
        server.on("POST", "/agent/skill-builder/edit-body", FakeReply::json(200, c.reply));
        test::MemoryFileSystem fs;
        fs.add_file("/skill/new.md", "from file");
        const auto run = run_with_files(server, c.args, fs, c.stdin_text);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, c.first_line + "\nReview it, then apply: tolv skills apply a/b\n");
        EXPECT_EQ(server.only_request().json(),
                  (Json{{"skill_id", "a/b"}, {"body", c.body}, {"rationale", "You edited SKILL.md directly."}}));
        // Twenty characters reach just past skill_id into the next key, which pins skill_id as the
        // first member and the slash of a/b as unescaped.
        EXPECT_EQ(server.only_request().body.substr(0, 20), R"({"skill_id":"a/b","b)");
    }
}

// The byte 0xff cannot occur in UTF-8. With --yes given, the gate is out of the way, so the error
// comes from decoding the content, and nothing is sent.
TEST(SkillsStageBodyTest, ContentThatIsNotUtf8IsAnError) {
    FakeServer server;
    test::MemoryFileSystem fs;
    fs.add_file("/bad.md", "a\xff");
    const auto run = run_with_files(server, {"skills", "replace-body", "sk1", "--file", "/bad.md", "--yes"}, fs);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "error: stream did not contain valid UTF-8\n");
    EXPECT_TRUE(server.requests().empty());
}

// "./SKILL.md" is not taken for the skill's body: it goes to edit-file as typed, with no
// normalising. This route overwrites the file at once instead of staging a version, and its
// refusal likewise comes before any request.
TEST(SkillsEditTest, OtherPathsWriteTheAssetAtOnce) {
    FakeServer server;
    const auto refused = run_against(server, {"skills", "edit", "sk1", "scripts/run.py", "--body", "x"});
    EXPECT_EQ(refused.err, "Human confirmation required: Overwrite this asset and re-sync it to your tools: "
                           "scripts/run.py in sk1." + kVersionsRemedy + "\n");
    EXPECT_TRUE(server.requests().empty());

    // The two replies on this route are used in the order they were added. The first write gets
    // version 7 and prints "(now v7)"; the second gets an empty object and prints no version.
    server.on("POST", "/skills/sk1/edit-file", FakeReply::json(200, {{"version", 7}}));
    server.on("POST", "/skills/sk1/edit-file", FakeReply::json(200, Json::object()));
    const auto written = run_against(server, {"skills", "edit", "sk1", "./SKILL.md", "--body", "X", "--yes"});
    EXPECT_EQ(written.code, 0) << written.err;
    EXPECT_EQ(written.out, "Wrote skill file: ./SKILL.md (now v7)\n");
    EXPECT_EQ(server.requests().back().body, R"({"path":"./SKILL.md","content":"X"})");
    // No content source is given, so the asset is overwritten with an empty text.
    const auto plain = run_against(server, {"skills", "edit", "sk1", "refs/a.md", "--yes"});
    EXPECT_EQ(plain.out, "Wrote skill file: refs/a.md\n");
    EXPECT_EQ(server.requests().back().body, R"({"path":"refs/a.md","content":""})");
}

// A pending_version that is absent and one that is null mean the same. The skill is fetched first,
// so --yes cannot skip this check, and no apply request follows. With --json the error is an
// object on standard output; otherwise it is a line on standard error. The exit code is 1 both
// ways.
TEST(SkillsApplyTest, NothingStagedIsRefusedEvenWithYes) {
    for (const Json& skill : {Json{{"name", "N"}}, Json{{"name", "N"}, {"pending_version", nullptr}}}) {
        FakeServer server;
        server.on("GET", "/skills/sk1", FakeReply::json(200, skill));
        const auto json = run_against(server, {"--json", "skills", "apply", "sk1", "--yes"});
        EXPECT_EQ(json.code, 1);
        EXPECT_EQ(json.out,
                  "{\n  \"error\": \"nothing_to_apply\",\n  \"message\": \"sk1 has no staged version. Stage one first: "
                  "tolv skills sharpen sk1\"\n}\n");
        const auto text = run_against(server, {"skills", "apply", "sk1", "--yes"});
        EXPECT_EQ(text.code, 1);
        EXPECT_EQ(text.err, "Nothing To Apply: sk1 has no staged version. Stage one first: tolv skills sharpen sk1\n");
        EXPECT_EQ(methods_and_targets(server),
                  (Texts{"GET /skills/sk1?include_body=false", "GET /skills/sk1?include_body=false"}));
    }
}

// Unlike the staging commands, apply must fetch the skill before it asks, because the question
// quotes the staged version's rationale. This reply has no name, so the ID sk1 stands in, and a
// rationale of 3 is no string, so "(no summary)" is shown.
TEST(SkillsApplyTest, ConfirmsWithNameAndReasonThenApplies) {
    FakeServer server;
    server.on("GET", "/skills/sk1", FakeReply::json(200, {{"pending_version", {{"rationale", 3}}}}));
    const auto refused = run_against(server, {"skills", "apply", "sk1"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "Human confirmation required: Apply a staged new version to sk1 (overwrites the live "
                           "SKILL.md body).\n  Why: (no summary)" + kVersionsRemedy + "\n");
    // The refusal leaves the lookup as the sole request: no apply-version call went out.
    EXPECT_EQ(methods_and_targets(server), Texts{"GET /skills/sk1?include_body=false"});

    FakeServer applying;
    applying.on("GET", "/skills/sk1", FakeReply::json(200, {{"pending_version", {{"rationale", "tighter"}}}}));
    // The version printed after applying is read from the nested skill object of this reply, not
    // from the pending version fetched before it.
    applying.on("POST", "/skills/sk1/apply-version", FakeReply::json(200, {{"skill", {{"version", 7}}}}));
    const auto applied = run_against(applying, {"skills", "apply", "sk1", "--yes"});
    EXPECT_EQ(applied.code, 0) << applied.err;
    EXPECT_EQ(applied.out, "Applied staged version: sk1 (now v7)\n");
    EXPECT_EQ(applying.requests().back().body, "{}");
}

// The words after the ID are joined with single spaces into one instruction. A rationale that is
// present but null still hides the reply text, so the second row prints "(staged)" and not
// "ignored"; reply is used when rationale is absent. No --yes is passed, since refining only
// stages a version.
TEST(SkillsRefineTest, JoinsTheInstructionAndSummarisesTheReply) {
    struct Case {
        Json reply;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{{"version", 5}, {"rationale", "Shorter"}}, "Staged a refined version (v5).\n  Shorter\n"},
        {{{"rationale", nullptr}, {"reply", "ignored"}}, "Staged a refined version.\n  (staged)\n"},
        {{{"reply", "Made it so"}}, "Staged a refined version.\n  Made it so\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("POST", "/agent/skill-builder/refine", FakeReply::json(200, c.reply));
        const auto run = run_against(server, {"skills", "refine", "a/b", "add", "a", "step"});
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, c.text + "Review the diff + proof, then apply: tolv skills apply a/b\n");
        EXPECT_EQ(server.only_request().body, R"({"skill_id":"a/b","instruction":"add a step"})");
    }
}

// Only the boolean true counts as improved; the string "true" is reported as no change. The known
// reasons harness_too_thin and max_rounds become sentences, an unknown one such as "budget" is
// printed as it came, and an empty one reads "no improvement found". Every outcome exits with 0,
// as a round without gain is not a failure.
TEST(SkillsSharpenTest, RoundsInThePathAndTheOutcome) {
    struct Case {
        Json reply;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{{"improved", false}, {"stopped_reason", "harness_too_thin"}},
         "No change staged: not enough eval cases to prove an improvement. The current version stands.\n"},
        {{{"improved", true}}, "Staged a proven improvement (0 of 0 rounds beat the current version).\n"
                               "Apply it: tolv skills apply sk1\n"},
        {{{"improved", true}, {"accepted", 1}, {"rounds", 2}},
         "Staged a proven improvement (1 of 2 rounds beat the current version).\nApply it: tolv skills apply sk1\n"},
        {{{"improved", "true"}, {"stopped_reason", ""}},
         "No change staged: no improvement found. The current version stands.\n"},
        {{{"stopped_reason", "budget"}}, "No change staged: budget. The current version stands.\n"},
        {{{"stopped_reason", "max_rounds"}},
         "No change staged: no round beat the current version. The current version stands.\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        script_feature(server, "skill_hardening", true);
        server.on("POST", "/skills/sk1/harden", FakeReply::json(200, c.reply));
        // The limit of 2 travels as the max_rounds query. The rounds in the printed summary come
        // from the reply instead, which is why the row without counts says "0 of 0" despite this
        // option.
        const auto run = run_against(server, {"skills", "sharpen", "sk1", "--rounds", "2"});
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, c.text);
        EXPECT_EQ(methods_and_targets(server), (Texts{"GET /capabilities", "POST /skills/sk1/harden?max_rounds=2"}));
    }
    // The feature is looked up before the harden request, so a deployment that lacks it sees the
    // capabilities call and nothing more.
    FakeServer lacking;
    script_feature(lacking, "skill_hardening", false);
    const auto refused = run_against(lacking, {"skills", "sharpen", "sk1"});
    EXPECT_EQ(refused.err, "error: skill_hardening is not available on this deployment yet\n");
    EXPECT_EQ(methods_and_targets(lacking), Texts{"GET /capabilities"});
}

}  // namespace
}  // namespace tolv
