// `ontology retype` in process: the preview alone, the preview and the apply of its plan, and what
// stops the apply.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

const char* const kPreviewPath = "/settings/ontology/retype/preview";
const char* const kApplyPath = "/settings/ontology/retype/apply";
// Request bodies are compared as text, so the key order and the lack of spaces here are part of
// the expectation.
const char* const kChanges = R"({"changes":[{"fromType":"org","toType":"team"}]})";

// Builds the preview reply that most tests share. A null argument leaves its key out instead of
// storing null, which is how a test asks for a reply without canApply or planId. The three items
// cover a conflict list longer than what is printed, a fractional count and an item with no
// fields.
Json preview_reply(const Json& can_apply, const Json& plan_id = "plan-1") {
    Json reply = Json::parse(R"({"items": [
      {"fromType": "org", "toType": "team", "count": 9,
       "conflicts": [{"name": "c1"}, {"name": "c2"}, {"name": "c3"}, {"name": "c4"}, {"name": "c5"}, {"name": "c6"},
                     {"name": "c7"}]},
      {"fromType": "org", "toType": "team", "count": 2.5, "conflicts": []},
      {}
    ]})");
    if (!can_apply.is_null()) {
        reply["canApply"] = can_apply;
    }
    if (!plan_id.is_null()) {
        reply["planId"] = plan_id;
    }
    return reply;
}

// The text form of the items in preview_reply, to be changed together with them. The heading
// counts all 7 conflicts, but the list stops after five names. The count 2.5 is not a whole number
// and reads as 0, and the empty item prints blank types with 0 entities.
const std::string kPreviewLines =
    "org -> team: 9 entities\n"
    "  7 conflicts skipped (an entity with the same name already exists under the target type):\n"
    "    c1\n    c2\n    c3\n    c4\n    c5\n"
    "org -> team: 0 entities\n"
    " -> : 0 entities\n";

TEST(OntologyRetypeTest, WithoutApplyOnlyPreviews) {
    // Without --apply the value of canApply makes no difference: both runs print the same advice
    // and send the preview request alone.
    for (const Json& can_apply : {Json(true), Json(false)}) {
        FakeServer server;
        server.on("POST", kPreviewPath, FakeReply::json(200, preview_reply(can_apply)));
        const auto run = test::run_against(server, {"ontology", "retype", "--from", "org", "--to", "team"});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, kPreviewLines +
                               "Preview only. Nothing changed. Apply with:\n"
                               "  tolv ontology retype --from org --to team --apply\n");
        EXPECT_EQ(server.only_request().body, kChanges);
    }
}

// Quoting belongs to the printed command alone. Unquoted, $(x) would run as a command substitution
// when pasted into a shell, and big co would split into two words. The request body carries both
// types as they were given. The empty reply has no items, so the advice is the entire output.
TEST(OntologyRetypeTest, TheSuggestedCommandQuotesTypesForTheShell) {
    FakeServer server;
    server.on("POST", kPreviewPath, FakeReply::json(200, Json::object()));
    const auto run = test::run_against(server, {"ontology", "retype", "--from", "big co", "--to", "$(x)"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out,
              "Preview only. Nothing changed. Apply with:\n"
              "  tolv ontology retype --from 'big co' --to '$(x)' --apply\n");
    // The raw string needs a delimiter of its own, because the text contains a closing parenthesis
    // followed by a quote, which would end a plain raw string early.
    EXPECT_EQ(server.only_request().body, R"j({"changes":[{"fromType":"big co","toType":"$(x)"}]})j");
}

TEST(OntologyRetypeTest, ApplySendsTheSameChangesWithThePlan) {
    FakeServer server;
    server.on("POST", kPreviewPath, FakeReply::json(200, preview_reply(true)));
    // The warning 3 is not a string and is skipped; the other two are printed one to a line after
    // the summary.
    server.on("POST", kApplyPath,
              FakeReply::json(200, Json::parse(R"({"retyped": 9, "skippedConflicts": 7,
                                                   "warnings": ["slow index", 3, "check aliases"]})")));
    const auto run = test::run_against(server, {"ontology", "retype", "--from", "org", "--to", "team", "--apply"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, kPreviewLines +
                           "Retyped 9 entities to team (skipped 7 identity conflicts).\n"
                           "slow index\n"
                           "check aliases\n");
    const auto requests = server.requests();
    // The indexing below needs both requests, so a wrong number has to stop the test here.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, kPreviewPath);
    EXPECT_EQ(requests[0].body, kChanges);
    EXPECT_EQ(requests[1].path, kApplyPath);
    // The apply repeats the previewed changes and adds the planId from the preview reply, which
    // ties it to the plan that was shown.
    EXPECT_EQ(requests[1].body, R"({"changes":[{"fromType":"org","toType":"team"}],"planId":"plan-1"})");
}

TEST(OntologyRetypeTest, AlreadyAppliedPlanShowsOnlyThatLine) {
    FakeServer server;
    server.on("POST", kPreviewPath, FakeReply::json(200, Json::parse(R"({"canApply": true, "planId": "p"})")));
    // alreadyApplied takes precedence: the count of 3 and the warning in the same reply must not
    // be printed. The preview has no items, so it adds no lines either.
    server.on("POST", kApplyPath,
              FakeReply::json(200, Json::parse(R"({"alreadyApplied": true, "retyped": 3, "warnings": ["w"]})")));
    const auto run = test::run_against(server, {"ontology", "retype", "--from", "org", "--to", "team", "--apply"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "This plan was already applied; nothing changed.\n");
}

TEST(OntologyRetypeTest, JsonPrintsOneReply) {
    FakeServer server;
    const Json preview = preview_reply(true);
    const Json applied = Json::parse(R"({"retyped": 9, "zeta": [], "alpha": null})");
    server.on("POST", kPreviewPath, FakeReply::json(200, preview));
    server.on("POST", kApplyPath, FakeReply::json(200, applied));
    const auto apply = test::run_against(server, {"--json", "ontology", "retype", "--from", "org", "--to", "team",
                                                  "--apply"});
    ASSERT_EQ(apply.code, 0) << apply.err;
    // Two replies in a row would not parse as one JSON document, so the preview must stay out of
    // the output when the apply follows it.
    EXPECT_EQ(Json::parse(apply.out).dump(), applied.dump());

    // Without --apply the preview becomes the one reply to print.
    const auto preview_only =
        test::run_against(server, {"--json", "ontology", "retype", "--from", "org", "--to", "team"});
    ASSERT_EQ(preview_only.code, 0) << preview_only.err;
    EXPECT_EQ(Json::parse(preview_only.out).dump(), preview.dump());
}

TEST(OntologyRetypeTest, NothingToRetypeUnlessCanApplyIsTrue) {
    // The check is for the boolean true, not for something like it: the string "true" and the
    // number 1 stop the command as false does, and null stands for a reply without the key.
    for (const Json& can_apply : {Json(false), Json(nullptr), Json("true"), Json(1)}) {
        for (const bool json : {false, true}) {
            FakeServer server;
            const Json preview = preview_reply(can_apply);
            server.on("POST", kPreviewPath, FakeReply::json(200, preview));
            std::vector<std::string> args = {"ontology", "retype", "--from", "org", "--to", "team", "--apply"};
            if (json) {
                args.insert(args.begin(), "--json");
            }
            const auto run = test::run_against(server, args);
            ASSERT_EQ(run.code, 0) << run.err;
            if (json) {
                // Since no apply reply exists, --json falls back to printing the preview.
                EXPECT_EQ(Json::parse(run.out).dump(), preview.dump());
            } else {
                EXPECT_EQ(run.out, kPreviewLines + "Nothing to retype: no entities are stored as 'org'.\n");
            }
            // A second request would mean that the apply was sent in spite of canApply.
            EXPECT_EQ(server.requests().size(), 1u) << can_apply.dump();
        }
    }
}

TEST(OntologyRetypeTest, NoPlanIdOrAFailedApplyEndsTheCommand) {
    // A planId that is a number is treated like a missing one. The apply must not go out without a
    // plan to name, so the command fails although canApply is true.
    for (const Json& plan_id : {Json(7), Json(nullptr)}) {
        FakeServer server;
        server.on("POST", kPreviewPath, FakeReply::json(200, preview_reply(true, plan_id)));
        const auto run = test::run_against(server, {"ontology", "retype", "--from", "org", "--to", "team", "--apply"});
        EXPECT_EQ(run.err, "error: retype preview returned no planId\n");
        EXPECT_EQ(run.code, 1);
        // The preview is printed before the planId is checked, so it stays on stdout when the
        // command fails.
        EXPECT_EQ(run.out, kPreviewLines);
        EXPECT_EQ(server.requests().size(), 1u);
    }
    FakeServer server;
    server.on("POST", kPreviewPath, FakeReply::json(200, preview_reply(true)));
    // Here the plan is sent but refused: the preview lines remain, no summary follows, and the
    // server's detail goes to stderr.
    server.on("POST", kApplyPath, FakeReply::json(409, {{"detail", "plan expired"}}));
    const auto run = test::run_against(server, {"ontology", "retype", "--from", "org", "--to", "team", "--apply"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, kPreviewLines);
    EXPECT_NE(run.err.find("plan expired"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace tolv
