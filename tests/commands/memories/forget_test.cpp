// `memories forget` in process against the fake memory server.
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

RunResult run_forget(FakeServer& server, std::vector<std::string> args) {
    return test::run_against(server, args);
}

// The refusal comes before the space is looked up: --space Research would need a request, and none
// may be recorded. `memories delete` orders this differently when no id is left, where the lookup
// comes first.
TEST(MemoryForgetTest, RefusesWithoutForce) {
    FakeServer server;
    const std::string message =
        "Forgetting hides this memory from everyday recall and explicit reads. Pass --force to confirm.";
    auto run = run_forget(server, {"memories", "forget", "m1", "--space", "Research"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Confirmation Required: " + message + "\n");
    EXPECT_EQ(run.code, 1);
    // Unlike `memories delete`, this command does not take --json as a confirmation. It still
    // refuses, and the reason moves to stdout as an object.
    run = run_forget(server, {"--json", "memories", "forget", "m1"});
    EXPECT_EQ(run.out, "{\n  \"error\": \"confirmation_required\",\n  \"message\": \"" + message + "\"\n}\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(server.requests().empty());
}

TEST(MemoryForgetTest, PostsReasonAndSpace) {
    struct Case {
        std::vector<std::string> args;
        std::string body;
    };
    // The body holds the options that were given, so no option at all sends "{}". The space id
    // travels in the body here, not in the query, and it comes after the reason even though the
    // last case gives it first on the command line.
    const std::vector<Case> cases = {
        {{}, "{}"},
        {{"--reason", ""}, R"({"reason":""})"},
        {{"--space-id", "s", "--reason", "stale"}, R"({"reason":"stale","space_id":"s"})"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        // The id is not trimmed: " m 1" keeps its leading blank, which is %20 in the path. The
        // printed line shows it too, as the second blank after "Forgotten:".
        server.on("POST", "/memories/%20m%201/forget", FakeReply::json(200, Json::object()));
        std::vector<std::string> args = {"memories", "forget", "-f", " m 1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = run_forget(server, args);
        EXPECT_EQ(run.out, "Forgotten:  m 1\n  Hidden from recall and explicit by-id reads.\n");
        EXPECT_EQ(run.code, 0);
        // The raw body is compared, so the order of the keys and the lack of blanks are part of
        // the check.
        EXPECT_EQ(server.only_request().body, c.body);
        EXPECT_TRUE(server.all_replies_used());
    }
}

TEST(MemoryForgetTest, ShownIdComesFromTheReply) {
    // The lookup goes from memory_id to id to the argument, and takes the first that is a string.
    // In the second case memory_id is the number 1, so "rid" is shown; in the third a null id
    // falls through to "m1".
    const std::vector<std::pair<Json, std::string>> cases = {
        {{{"memory_id", "mid"}, {"id", "other"}}, "mid"},
        {{{"memory_id", 1}, {"id", "rid"}}, "rid"},
        {{{"id", nullptr}}, "m1"},
        {Json::object(), "m1"},
    };
    for (const auto& [reply, shown] : cases) {
        FakeServer server;
        server.on("POST", "/memories/m1/forget", FakeReply::json(200, reply));
        const auto run = run_forget(server, {"memories", "forget", "m1", "--force"});
        EXPECT_EQ(run.out, "Forgotten: " + shown + "\n  Hidden from recall and explicit by-id reads.\n") << reply;
    }
    // A 204 or a blank reply names no memory either: the one given is shown.
    for (const FakeReply& empty : {FakeReply::empty(204), FakeReply::empty(200)}) {
        FakeServer blank;
        blank.on("POST", "/memories/m1/forget", empty);
        const auto run = run_forget(blank, {"memories", "forget", "m1", "--force"});
        EXPECT_EQ(run.out, "Forgotten: m1\n  Hidden from recall and explicit by-id reads.\n") << empty.status;
        EXPECT_EQ(run.err, "") << empty.status;
        EXPECT_EQ(run.code, 0) << empty.status;
    }
}

TEST(MemoryForgetTest, JsonPrintsTheReplyUnchanged) {
    FakeServer server;
    server.on("POST", "/memories/m1/forget", FakeReply::json(200, {{"status", "forgotten"}, {"memory_id", "m1"}}));
    const auto run = run_forget(server, {"-j", "memories", "forget", "m1", "-f"});
    // The keys come out in the order of the reply, status before memory_id, and the "Forgotten:"
    // text is not printed.
    EXPECT_EQ(run.out, "{\n  \"status\": \"forgotten\",\n  \"memory_id\": \"m1\"\n}\n");
    EXPECT_EQ(run.code, 0);
}

TEST(MemoryForgetTest, BlankIdAndServerErrors) {
    FakeServer server;
    // The blank id is rejected although --force is given, and before any request is made.
    auto run = run_forget(server, {"memories", "forget", "  ", "--force"});
    EXPECT_EQ(run.err, "Invalid Input: No memory ID provided\n");
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(server.requests().empty());

    server.on("POST", "/memories/m1/forget", FakeReply::json(404, {{"detail", "Memory not found"}}));
    // An error from the server is written to stderr as text even with --json, and stdout stays
    // empty. The missing confirmation above, found before any request, is printed as a JSON object
    // instead.
    run = run_forget(server, {"--json", "memories", "forget", "m1", "--force"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: /memories/m1/forget returned 404: Memory not found\n");
    EXPECT_EQ(run.code, 1);
}

}  // namespace
}  // namespace tolv
