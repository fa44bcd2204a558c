// `rules upsert`, `rules delete` and `rules review` in process against the fake server.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "fake_server/fake_server.h"
#include "fake_server/temp_dir.h"
#include "support/request_lines.h"
#include "support/run_line.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::methods_and_targets;

// Checks what the writing verbs send, print and refuse. An upsert reads the rule list first and
// then chooses POST for a new id or PUT for a known one, so the tests pin the order of requests as
// well as the body. Bad input or a failed lookup ends the run before the write. Delete asks for a
// confirmation flag and makes no lookup, and review posts an empty object. The fake server keeps
// the requests it received, across several runs where a test shares it.
TEST(RulesUpsertTest, NewRuleIsPostedWithTheTrimmedFieldsAndMergedTags) {
    test::TempDir dir;
    const std::string file = dir.file("b.md");
    std::ofstream(file) << "\n  Answer in English.  \n";
    FakeServer server;
    // The stored id keeps its blanks while the typed one is trimmed to `r1`. The two differ, so
    // the rule counts as new and is posted.
    server.on("GET", "/settings/rules", FakeReply::json(200, {{"rules", {{{"id", " r1 "}}}}}));
    server.on("POST", "/settings/rules", FakeReply::json(201, {{"id", "r1"}}));
    // Both body options are given to show that the file wins. The blank title falls back to the
    // id, and both tag options feed one list.
    const auto run = test::run_against(server, {"rules", "upsert", " r1 ", "--body-file", file, "--body", "ignored",
                                                "--scope", "agent", "--agent", " bot ", "--priority=-5", "--tag",
                                                "a, b", "--tag", "a", "--tags", "c,,b", "--title", "  "});
    EXPECT_EQ(run.out, "Created: r1\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(methods_and_targets(server), (std::vector<std::string>{"GET /settings/rules", "POST /settings/rules"}));
    // Comparing the dumped text pins the order of the keys as well as their values.
    EXPECT_EQ(server.requests().at(1).json().dump(),
              R"({"id":"r1","title":"r1","body":"Answer in English.","scope":"agent","status":"active",)"
              R"("priority":-5,"source":"manual","agentProfileId":"bot","tags":["a","b","c"]})");
}

TEST(RulesUpsertTest, ExistingRuleIsPutWithItsSpace) {
    FakeServer server;
    // `--space` takes a name here; it is looked up before the rules are read and reaches the body
    // as the id `s-r`.
    server.on("GET", "/spaces", FakeReply::json(200, {{"spaces", {{{"id", "s-r"}, {"name", "Research"}}}}}));
    server.on("GET", "/settings/rules", FakeReply::json(200, {{"rules", {{{"id", "a/b"}}}}}));
    // The slash in the id is sent as %2F so that `a/b` stays one path segment. The reply's id is a
    // number, so the text output names the id from the command line.
    server.on("PUT", "/settings/rules/a%2Fb", FakeReply::json(200, {{"id", 3}}));
    auto run = test::run_against(server, {"rules", "upsert", "a/b", "--scope", "space", "--space", "Research",
                                          "--priority", "150", "--title", " T ", "--status", "draft"});
    EXPECT_EQ(run.out, "Updated: a/b\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(methods_and_targets(server),
              (std::vector<std::string>{"GET /spaces", "GET /settings/rules", "PUT /settings/rules/a%2Fb"}));
    // The priority 150 goes out as given, with no clamping on the client.
    EXPECT_EQ(server.requests().at(2).json().dump(),
              R"({"id":"a/b","title":"T","body":"","scope":"space","status":"draft","priority":150,)"
              R"("source":"manual","spaceId":"s-r"})");
    run = test::run_against(server, {"--json", "rules", "upsert", "a/b"});
    EXPECT_EQ(run.out, "{\n  \"id\": 3\n}\n");
}

TEST(RulesUpsertTest, FailuresStopBeforeTheWrite) {
    FakeServer server;
    // A body file that cannot be read: nothing is sent.
    auto run = test::run_against(server, {"rules", "upsert", "r1", "--body-file", "/nonexistent/b.md"});
    EXPECT_EQ(run.out, "");
    // `rfind` with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(run.err.rfind("error: ", 0), 0u) << run.err;
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(server.requests().empty());
    // A blank id would name the whole collection.
    run = test::run_against(server, {"rules", "upsert", "  "});
    EXPECT_EQ(run.err, "Invalid Input: No rule ID provided\n");
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(server.requests().empty());
    // A failed lookup: no write.
    server.on("GET", "/settings/rules", FakeReply::json(503, {{"detail", "down"}}));
    run = test::run_against(server, {"rules", "upsert", "r1"});
    EXPECT_EQ(run.code, 1);
    // The two runs before this one sent nothing, so the single GET is all the shared server has
    // seen.
    EXPECT_EQ(methods_and_targets(server), (std::vector<std::string>{"GET /settings/rules"}));
}

TEST(RulesDeleteTest, RefusesWithoutYesAndSendsNothing) {
    FakeServer server;
    auto run = test::run_against(server, {"rules", "delete", "r1"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Confirmation Required: Pass --yes to delete a rule.\n");
    EXPECT_EQ(run.code, 1);
    // Under `--json` the refusal moves from stderr to stdout as an object, with the exit code
    // still 1.
    run = test::run_against(server, {"--json", "rules", "delete", "r1"});
    EXPECT_EQ(run.out,
              "{\n  \"error\": \"confirmation_required\",\n  \"message\": \"Pass --yes to delete a rule.\"\n}\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 1);
    // Confirmation does not excuse an empty id, which would leave the path without a rule to
    // delete.
    run = test::run_against(server, {"rules", "delete", "", "-y"});
    EXPECT_EQ(run.err, "Invalid Input: No rule ID provided\n");
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(server.requests().empty());
}

TEST(RulesDeleteTest, DeletesTheIdAsTypedEncoded) {
    FakeServer server;
    // A bare `..` segment means the parent in a path, so the dots are sent as %2E.
    server.on("DELETE", "/settings/rules/%2E%2E", FakeReply::empty(204));
    // Delete does not trim: the leading space of ` r 1` is sent as %20, whereas an upsert strips
    // such blanks from its id.
    server.on("DELETE", "/settings/rules/%20r%201", FakeReply::json(200, {{"deleted", true}}));
    auto run = test::run_against(server, {"rules", "delete", "..", "--yes"});
    EXPECT_EQ(run.out, "Deleted: ..\n");
    EXPECT_EQ(run.code, 0);
    // `--force` confirms just as `--yes` and `-y` do.
    run = test::run_against(server, {"rules", "delete", " r 1", "--force", "--json"});
    EXPECT_EQ(run.out, "{\n  \"deleted\": true\n}\n");
    run = test::run_against(server, {"rules", "delete", "..", "-y", "--json"});
    // The 204 reply has no body, and JSON mode prints that as `null`.
    EXPECT_EQ(run.out, "null\n");
    EXPECT_EQ(methods_and_targets(server),
              (std::vector<std::string>{"DELETE /settings/rules/%2E%2E", "DELETE /settings/rules/%20r%201",
                                        "DELETE /settings/rules/%2E%2E"}));
}

TEST(RulesReviewTest, PostsAnEmptyObject) {
    FakeServer server;
    server.on("POST", "/agent/trigger/rule-review", FakeReply::json(202, {{"queued", false}}));
    auto run = test::run_against(server, {"rules", "review"});
    // The text is printed even though the reply says `queued` is false; only JSON mode shows that
    // value.
    EXPECT_EQ(run.out,
              "Review queued: Draft suggestions will appear in AI Context when Orvane finds enough evidence.\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(server.only_request().body, "{}");
    run = test::run_against(server, {"rules", "review", "--json"});
    EXPECT_EQ(run.out, "{\n  \"queued\": false\n}\n");
}

}  // namespace
}  // namespace tolv
