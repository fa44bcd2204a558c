// `labels merge` and `labels delete` in process against the fake server, and once through the built
// program.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::RunResult;

// `labels merge SOURCE --into TARGET [--apply PLAN]`.
RunResult merge(FakeServer& server, const std::string& source, const std::string& target,
                std::optional<std::string> plan = std::nullopt, bool json = false) {
    std::vector<std::string> args = {"labels", "merge", source, "--into", target};
    // Tests whether a plan was given, not whether it has text: an empty string still adds
    // `--apply` with an empty value, which the apply test relies on.
    if (plan) {
        args.insert(args.end(), {"--apply", *plan});
    }
    if (json) {
        // Placed before `labels`, so these runs also show that the flag is accepted ahead of the
        // command.
        args.insert(args.begin(), "--json");
    }
    return test::run_against(server, args);
}

// `labels delete ID [--apply PLAN]`.
RunResult remove(FakeServer& server, const std::string& id, std::optional<std::string> plan = std::nullopt,
                 bool json = false) {
    std::vector<std::string> args = {"labels", "delete", id};
    if (plan) {
        args.insert(args.end(), {"--apply", *plan});
    }
    if (json) {
        args.insert(args.begin(), "--json");
    }
    return test::run_against(server, args);
}

// The four counts differ, so swapped columns would show, and the names differ from the ids, so the
// output reveals which of them was used.
const Json kMergePreview = Json::parse(R"({"plan_id": "plan-9", "source": {"id": "L1", "name": "Old"},
    "target": {"id": "L2", "name": "New"}, "duplicate_assignments": 4,
    "affected": {"memories": 3, "sources": 1, "entities": 0, "threads": 2}})");

// Without `--apply` the command only asks for a preview. The question uses the names from the
// reply, while the command to run next uses the ids as typed.
TEST(LabelsMergeTest, PreviewPrintsTheImpactAndTheApplyCommand) {
    FakeServer server;
    server.on("POST", "/labels/L1/merge/preview", FakeReply::json(200, kMergePreview));
    const auto run = merge(server, "L1", "L2");
    EXPECT_EQ(run.out,
              "Merge \"Old\" into \"New\"?\n"
              "  memories preserved: yes\n"
              "  assignments: 3 memories, 1 sources, 0 entities, 2 threads\n"
              "  duplicate assignments consolidated: 4\n"
              "\n"
              "Run `tolv labels merge L1 --into L2 --apply 'plan-9'` to apply.\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 0);
    // Compared as text, which fixes the member order and shows that a preview sends plan_id as
    // null instead of leaving it out.
    EXPECT_EQ(server.only_request().body, R"({"target_label_id":"L2","plan_id":null})");
}

// Everything the reply lacks has a fallback. A name that is absent or, like 5, not a string gives
// way to the id typed; absent counts and -1 print as 0; an absent plan becomes `''`. The slash in
// `a/b` is sent as `%2F` so that the id stays one path segment.
TEST(LabelsMergeTest, PreviewFallsBackAndQuotesForTheShell) {
    FakeServer server;
    server.on("POST", "/labels/a%2Fb/merge/preview",
              FakeReply::json(200, {{"source", {{"name", 5}}}, {"duplicate_assignments", -1}}));
    const auto run = merge(server, "a/b", "my label");
    EXPECT_EQ(run.out,
              "Merge \"a/b\" into \"my label\"?\n"
              "  memories preserved: yes\n"
              "  assignments: 0 memories, 0 sources, 0 entities, 0 threads\n"
              "  duplicate assignments consolidated: 0\n"
              "\n"
              "Run `tolv labels merge a/b --into 'my label' --apply ''` to apply.\n");

    FakeServer quoted;
    // A single quote inside a quoted word is written by closing the quotes, adding an escaped
    // quote and opening them again: `it's` becomes `'it'\''s'`. `$(x)` is literal inside single
    // quotes, so pasting the printed line doesn't run it.
    quoted.on("POST", "/labels/L1/merge/preview", FakeReply::json(200, {{"plan_id", "p'1 $(x)"}}));
    EXPECT_EQ(merge(quoted, "L1", "it's").out,
              "Merge \"L1\" into \"it's\"?\n"
              "  memories preserved: yes\n"
              "  assignments: 0 memories, 0 sources, 0 entities, 0 threads\n"
              "  duplicate assignments consolidated: 0\n"
              "\n"
              "Run `tolv labels merge L1 --into 'it'\\''s' --apply 'p'\\''1 $(x)'` to apply.\n");
}

// The result names L1 and L2 as typed, although the reply carries `Old` and `New`, and it leaves
// out the line on duplicates that the preview prints.
TEST(LabelsMergeTest, ApplySendsThePlanIdAndNamesTheIdsGiven) {
    FakeServer server;
    server.on("POST", "/labels/L1/merge/apply", FakeReply::json(200, kMergePreview));
    const auto run = merge(server, "L1", "L2", "plan-9");
    EXPECT_EQ(run.out,
              "Merged label L1 into L2.\n"
              "  memories preserved: yes\n"
              "  assignments: 3 memories, 1 sources, 0 entities, 2 threads\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(server.only_request().body, R"({"target_label_id":"L2","plan_id":"plan-9"})");

    // An empty plan still means apply: it goes out as `""`, neither turned into null nor treated
    // as a preview. An empty object is accepted as the reply.
    FakeServer empty_plan;
    empty_plan.on("POST", "/labels/L1/merge/apply", FakeReply::json(200, Json::object()));
    EXPECT_EQ(merge(empty_plan, "L1", "L2", "").code, 0);
    EXPECT_EQ(empty_plan.only_request().body, R"({"target_label_id":"L2","plan_id":""})");
}

// With `--json` the reply itself is printed, indented by two spaces. A refusal by the server is
// still plain text on stderr, unlike the blank-id error below, which becomes an object on stdout.
TEST(LabelsMergeTest, JsonPrintsTheReplyAndFailuresAreErrors) {
    FakeServer server;
    server.on("POST", "/labels/L1/merge/preview", FakeReply::json(200, {{"plan_id", "p"}}));
    const auto json = merge(server, "L1", "L2", std::nullopt, true);
    EXPECT_EQ(json.out, "{\n  \"plan_id\": \"p\"\n}\n");
    EXPECT_EQ(json.code, 0);

    FakeServer expired;
    expired.on("POST", "/labels/L1/merge/apply", FakeReply::json(409, {{"detail", "plan expired"}}));
    const auto failed = merge(expired, "L1", "L2", "old", true);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "error: /labels/L1/merge/apply returned 409: plan expired\n");
    EXPECT_EQ(failed.code, 1);
}

// The id `..` is sent as `%2E%2E`, because a bare dot segment could be resolved away and the
// request would reach another path. With no target to name, the body is `{}`, without even a null
// plan_id.
TEST(LabelsDeleteTest, PreviewSendsAnEmptyObject) {
    FakeServer server;
    server.on("POST", "/labels/%2E%2E/delete/preview",
              FakeReply::json(200, {{"plan_id", "d-1"},
                                    {"source", {{"name", "Drafts\x1b[2J"}}},
                                    {"affected", {{"memories", 2}, {"threads", 2.5}}}}));
    const auto run = remove(server, "..");
    // The escape byte in the name is printed as U+FFFD, the bytes EF BF BD, so the name can't
    // start a terminal control sequence; the `[2J` after it stays as text. The 2.5 threads count
    // as 0.
    EXPECT_EQ(run.out,
              "Delete label \"Drafts\xEF\xBF\xBD[2J\"?\n"
              "  memories preserved: yes\n"
              "  assignments: 2 memories, 0 sources, 0 entities, 0 threads\n"
              "\n"
              "Run `tolv labels delete .. --apply 'd-1'` to apply.\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(server.only_request().body, "{}");
}

// The reply's name `Named` is ignored in favour of the id typed, and the counts it leaves out
// print as 0. The space in the id is sent as `%20`.
TEST(LabelsDeleteTest, ApplySendsOnlyThePlanId) {
    FakeServer server;
    server.on("POST", "/labels/L%201/delete/apply",
              FakeReply::json(200, {{"source", {{"name", "Named"}}}, {"affected", {{"sources", 7}}}}));
    const auto run = remove(server, "L 1", "d-1");
    EXPECT_EQ(run.out,
              "Deleted label: L 1\n"
              "  memories preserved: yes\n"
              "  assignments: 0 memories, 7 sources, 0 entities, 0 threads\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(server.only_request().body, R"({"plan_id":"d-1"})");

    // Reuses the server, so this run has to come after only_request above, which expects a single
    // request. Parsing the output leaves its layout out of the comparison.
    const auto json = remove(server, "L 1", "d-1", true);
    EXPECT_EQ(Json::parse(json.out), Json({{"source", {{"name", "Named"}}}, {"affected", {{"sources", 7}}}}));
}

// A lone space is as blank as an empty id. The server has no replies registered, and its empty
// request list shows that the check comes before any traffic, for merge and delete alike.
TEST(LabelsTest, BlankIdsAreRefusedBeforeAnyRequest) {
    FakeServer server;
    const auto text = merge(server, " ", "L2");
    EXPECT_EQ(text.err, "Invalid Input: No label ID provided\n");
    EXPECT_EQ(text.code, 1);
    const auto json = remove(server, "", "p", true);
    EXPECT_EQ(json.out, "{\n  \"error\": \"invalid_input\",\n  \"message\": \"No label ID provided\"\n}\n");
    EXPECT_EQ(json.code, 1);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace tolv

namespace tolv {
namespace {

// The one run of the built program for this family: the same preview over a real socket.
TEST(LabelsMergeTest, EndToEndThroughTheProgram) {
    // The exact text and body are pinned in process, so here the closing line is searched for and
    // the body is compared as parsed JSON.
    FakeServer server;
    server.on("POST", "/labels/L1/merge/preview", FakeReply::json(200, kMergePreview));
    const auto run = test::run_against_process(server, {"labels", "merge", "L1", "--into", "L2"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("Run `tolv labels merge L1 --into L2 --apply 'plan-9'` to apply.\n"), std::string::npos);
    EXPECT_EQ(server.only_request().json(), Json::parse(R"({"target_label_id":"L2","plan_id":null})"));
}

}  // namespace
}  // namespace tolv
