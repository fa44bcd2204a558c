// `memories delete` in process against the fake memory server, or against no server at all.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::RunResult;

RunResult run_delete(FakeServer& server, std::vector<std::string> args) {
    return test::run_against(server, args);
}

// Every request fails as if nothing listened at the address.
RunResult run_without_server(std::vector<std::string> args) {
    test::LineOptions options;
    // The expected text in UnreachableServerNamesOnlyTheOutermostMessage repeats this address, so
    // the two must change together.
    options.env["TOLV_API_URL"] = "http://127.0.0.1:1";
    return test::run_line(args, options);
}

// Joins method and target of the recorded requests, so that one vector comparison checks which
// calls were made, in what order and how many. The target keeps its query string, as in "DELETE
// /memories/a%2Fb?space_id=s+1", which is how the tests see where a space id ended up.
std::vector<std::string> methods_and_targets(const FakeServer& server) {
    std::vector<std::string> seen;
    for (const auto& request : server.requests()) {
        seen.push_back(request.method + " " + request.target);
    }
    return seen;
}

TEST(MemoryDeleteTest, DeletesTheCleanedIdsInOrder) {
    FakeServer server;
    // The two ids get different kinds of success: a 200 with a JSON body for a, a bodiless 204 for
    // b. Both have to count as deleted.
    server.on("DELETE", "/memories/a", FakeReply::json(200, {{"deleted", true}}));
    server.on("DELETE", "/memories/b", FakeReply::empty(204));
    // Ids are trimmed first and then deduplicated: " a" and "a" become one id, "b " becomes b, and
    // the blank argument drops out. Four arguments leave two ids, hence the count of 2 and the two
    // requests below.
    const auto run = run_delete(server, {"memories", "delete", "--force", " a", "a", "b ", "  "});
    EXPECT_EQ(run.out, "Bulk deleted: 2 memories\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(methods_and_targets(server), (std::vector<std::string>{"DELETE /memories/a", "DELETE /memories/b"}));
}

TEST(MemoryDeleteTest, OneIdWithSpaceAndEncodedPath) {
    FakeServer server;
    // The slash in the id has to travel as %2F, or it would split the id into two path segments.
    // The reply is scripted without a query, yet it answers the request that carries
    // ?space_id=s+1.
    server.on("DELETE", "/memories/a%2Fb", FakeReply::json(200, Json::object()));
    auto run = run_delete(server, {"memories", "delete", "-f", "a/b", "--space-id", "s 1"});
    // A single id gets the "Deleted:" line in place of the bulk count, and it is shown as typed,
    // not in its encoded form.
    EXPECT_EQ(run.out, "Deleted: a/b\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(methods_and_targets(server), (std::vector<std::string>{"DELETE /memories/a%2Fb?space_id=s+1"}));
}

TEST(MemoryDeleteTest, JsonDeletesWithoutForce) {
    FakeServer server;
    server.on("DELETE", "/memories/a", FakeReply::json(200, Json::object()));
    // Neither run in this test passes --force, yet the deletes are sent: with --json the command
    // does not ask for confirmation. The flag works both before the subcommand, as here, and after
    // the ids, as in the second run.
    auto run = run_delete(server, {"--json", "memories", "delete", "a"});
    EXPECT_EQ(run.out, "{\n  \"success\": true,\n  \"id\": \"a\"\n}\n");
    EXPECT_EQ(run.code, 0);
    server.on("DELETE", "/memories/b", FakeReply::json(200, Json::object()));
    // The reply scripted for a above answers again here, so b alone needed a new one. The repeated
    // a is dropped, which leaves requested_ids at a and b and makes deleted 2, not 3.
    run = run_delete(server, {"memories", "delete", "a", "b", "a", "--json"});
    // Parsing and dumping turns the indented output into one compact line. The comparison is still
    // on text, so it fixes the order of the keys as well as their values.
    EXPECT_EQ(Json::parse(run.out).dump(),
              R"({"success":true,"bulk":true,"deleted":2,"failed":0,"requested_ids":["a","b"]})");
    EXPECT_EQ(run.code, 0);
}

TEST(MemoryDeleteTest, RefusesWithoutForce) {
    FakeServer server;
    const auto run = run_delete(server, {"memories", "delete", "a", "b"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "error: refusing to delete 2 item(s) without --force (this command-line client has no interactive "
              "prompt)\n");
    EXPECT_EQ(run.code, 1);
    // The refusal has to come before any traffic: no reply is scripted, and no request may have
    // been recorded.
    EXPECT_TRUE(server.requests().empty());
}

TEST(MemoryDeleteTest, NoIdLeftIsInvalidInputAfterTheSpaceLookup) {
    FakeServer server;
    // The innermost pairs form one object, and the braces around it make "spaces" an array holding
    // that object. With one brace level fewer, the JSON value would have another shape.
    server.on("GET", "/spaces", FakeReply::json(200, {{"spaces", {{{"id", "s-r"}, {"name", "Research"}}}}}));
    // The argument is just blanks and a tab, so no id remains after trimming. The space name is
    // nevertheless resolved first, which is why the GET shows up in the request list at the end.
    auto run = run_delete(server, {"memories", "delete", "-f", " \t ", "--space", "Research"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Invalid Input: No memory IDs provided\n");
    EXPECT_EQ(run.code, 1);
    run = run_delete(server, {"--json", "memories", "delete", ""});
    // With --json the same failure becomes an object on stdout and stderr stays empty, while the
    // exit code remains 1.
    EXPECT_EQ(run.out, "{\n  \"error\": \"invalid_input\",\n  \"message\": \"No memory IDs provided\"\n}\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 1);
    // This covers both runs: the first made the one lookup, and the second named no space and so
    // added nothing.
    EXPECT_EQ(methods_and_targets(server), (std::vector<std::string>{"GET /spaces"}));
}

TEST(MemoryDeleteTest, DryRunLooksEachIdUpAndDeletesNothing) {
    FakeServer server;
    // The title carries a raw escape byte. The text output has to show U+FFFD in its place, which
    // is the byte sequence EF BF BD in the expected string.
    server.on("GET", "/memories/x", FakeReply::json(200, {{"id", "x"}, {"title", "Old \x1b note"}}));
    server.on("GET", "/memories/y", FakeReply::json(404, {{"detail", "not found"}}));
    // A title that is not a string is left out of the line, but the 200 still counts the memory as
    // found. Together with x that gives "2 of 3", while the 404 for y gives "not found".
    server.on("GET", "/memories/z", FakeReply::json(200, {{"title", 3}}));
    const auto run =
        run_delete(server, {"memories", "delete", "--dry-run", "--force", "x", "y", "z", "--space-id", "s"});
    EXPECT_EQ(run.out,
              "Dry run \u2014 no changes will be made.\n\n"
              "  - delete x \"Old \xEF\xBF\xBD note\"\n"
              "  - not found y\n"
              "  - delete z\n\n"
              "  2 of 3 memories found, would be deleted.\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 0);
    // --force was passed along with --dry-run, and still the requests are GETs, one per id and
    // each with the space id in its query.
    EXPECT_EQ(methods_and_targets(server),
              (std::vector<std::string>{"GET /memories/x?space_id=s", "GET /memories/y?space_id=s",
                                        "GET /memories/z?space_id=s"}));
}

TEST(MemoryDeleteTest, DryRunNounFollowsTheTotal) {
    FakeServer server;
    server.on("GET", "/memories/x", FakeReply::json(200, {{"title", "T"}}));
    // One id makes the total 1, so the summary says "memory". The other dry-run summaries, with
    // totals of 3 and 2, say "memories".
    auto run = run_delete(server, {"memories", "delete", "--dry-run", "x"});
    EXPECT_EQ(run.out,
              "Dry run \u2014 no changes will be made.\n\n  - delete x \"T\"\n\n  1 of 1 memory found, would be "
              "deleted.\n");
    // No reply is scripted for "gone", and its lookup ends as exists false with no title key. One
    // hit out of two ids gives found 1 and total 2, and the exit code stays 0.
    run = run_delete(server, {"-j", "memories", "delete", "--dry-run", "x", "gone"});
    EXPECT_EQ(Json::parse(run.out).dump(),
              R"({"dry_run":true,"would_delete":[{"id":"x","exists":true,"title":"T"},{"id":"gone","exists":false}],)"
              R"("found":1,"total":2})");
    EXPECT_EQ(run.code, 0);
}

// A dry run treats a lookup that cannot connect like a missing memory: both ids are listed as not
// found and the command still ends with 0. A real delete against the same address fails with 1.
TEST(MemoryDeleteTest, DryRunWithTheServerUnreachable) {
    const auto run = run_without_server({"memories", "delete", "--dry-run", "a", "b"});
    EXPECT_EQ(run.out,
              "Dry run \u2014 no changes will be made.\n\n  - not found a\n  - not found b\n\n"
              "  0 of 2 memories found, would be deleted.\n");
    EXPECT_EQ(run.code, 0);
}

TEST(MemoryDeleteTest, FailedDeletesAreCountedAndEndWithExitOne) {
    // In the JSON cases err is empty because a failed id is reported through the failed count and
    // success false, not through a line on stderr. In the text cases it is the other way round:
    // stdout stays empty, even when two of the three deletes worked.
    struct Case {
        std::vector<std::string> ids;
        bool json;
        std::string out;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"bad"}, false, "", "  failed bad: /memories/bad returned 500: boom\nDelete failed: bad\n"},
        {{"bad"}, true, R"({"success":false,"bulk":false,"deleted":0,"failed":1,"requested_ids":["bad"]})", ""},
        {{"a", "bad", "b"},
         false,
         "",
         "  failed bad: /memories/bad returned 500: boom\n"
         "Bulk delete completed with failures: deleted 2, failed 1\n"},
        {{"a", "bad", "b"},
         true,
         R"({"success":false,"bulk":true,"deleted":2,"failed":1,"requested_ids":["a","bad","b"]})",
         ""},
    };
    for (const auto& c : cases) {
        // Each case gets its own server, so the request count at the end of the loop starts from
        // zero.
        FakeServer server;
        // Each case deletes only some of the ids scripted here.
        server.allow_unused_replies();
        server.on("DELETE", "/memories/a", FakeReply::json(200, Json::object()));
        server.on("DELETE", "/memories/b", FakeReply::json(200, Json::object()));
        server.on("DELETE", "/memories/bad", FakeReply::json(500, {{"detail", "boom"}}));
        std::vector<std::string> args = {"memories", "delete", "--force"};
        if (c.json) {
            args.insert(args.begin(), "--json");
        }
        args.insert(args.end(), c.ids.begin(), c.ids.end());
        const auto run = run_delete(server, args);
        // JSON output is reduced to its compact form before the comparison, while text output is
        // compared as it is. The argument list is appended to the failure message because the loop
        // shares these lines between cases.
        EXPECT_EQ(c.json ? Json::parse(run.out).dump() : run.out, c.out) << testing::PrintToString(args);
        EXPECT_EQ(run.err, c.err) << testing::PrintToString(args);
        EXPECT_EQ(run.code, 1);
        // As many requests as ids means that the failure of "bad" does not stop the run: in a,
        // bad, b the last id is still sent after the 500. It also rules out a second attempt at
        // the failed one.
        EXPECT_EQ(server.requests().size(), c.ids.size());
    }
}

TEST(MemoryDeleteTest, UnreachableServerNamesOnlyTheOutermostMessage) {
    const auto run = run_without_server({"memories", "delete", "-f", "a"});
    // The reason ends after the address, with no deeper cause behind it. A server that answers
    // with an error is reported differently, by path, status and detail, as in "/memories/bad
    // returned 500: boom".
    EXPECT_EQ(run.err, "  failed a: connecting to http://127.0.0.1:1\nDelete failed: a\n");
    EXPECT_EQ(run.code, 1);
}

}  // namespace
}  // namespace tolv
