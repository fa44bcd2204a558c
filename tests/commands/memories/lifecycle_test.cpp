// `memories archive`, `deprecate` and `supersede` in process against the fake memory server.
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

// Runs the archive, deprecate and supersede verbs end to end. A test queues replies on a
// FakeServer, sends a command line through run_mark, then compares the printed text and exit code
// with what the server recorded. The cases cover the confirmation text, the --json form, ids
// refused before any request, and a refusal that comes from the server. Replies are queued before
// the run that needs them, and each test works on servers of its own, so no requests carry over.
RunResult run_mark(FakeServer& server, std::vector<std::string> args) {
    return test::run_against(server, args);
}

// `args` follows the word `memories`, and `path` is the percent-encoded route the POST must hit.
// `body` is matched as raw text, so key order and spacing count, and `text` is the whole of
// stdout.
struct MarkCase {
    std::vector<std::string> args;
    std::string path;
    Json reply;
    std::string body;
    std::string text;
};

// The id printed depends on the verb. For archive, `memory_id` wins over `id`, and the typed id is
// the fallback: a reply with both `mid` and `rid` prints `mid`. Supersede prefers `id`, hence
// `old-canonical` over `x`, and deprecate prints `m1` even when the reply holds `memory_id`. An
// option given as an empty string is still sent, while one left out is missing from the body.
TEST(MemoryLifecycleTest, BodiesAndConfirmationLines) {
    const std::vector<MarkCase> cases = {
        {{"archive", "m1"},
         "/memories/m1/archive",
         Json::object(),
         "{}",
         "Archived: m1\n  Hidden from everyday recall; still audit-readable.\n"},
        {{"archive", "m1", "--space-id", "s", "--reason", "old"},
         "/memories/m1/archive",
         {{"memory_id", "mid"}, {"id", "rid"}},
         R"({"reason":"old","space_id":"s"})",
         "Archived: mid\n  Hidden from everyday recall; still audit-readable.\n"},
        {{"archive", "m1"},
         "/memories/m1/archive",
         {{"id", "rid"}},
         "{}",
         "Archived: rid\n  Hidden from everyday recall; still audit-readable.\n"},
        {{"deprecate", "m1", "--reason", ""},
         "/memories/m1/deprecate",
         Json::object(),
         R"({"reason":""})",
         "Deprecated: m1\n"},
        {{"deprecate", "m1"}, "/memories/m1/deprecate", {{"memory_id", "mid"}}, "{}", "Deprecated: m1\n"},
        {{"deprecate", "a/b", "--space-id", "s", "--replacement", "m2", "--reason", "r"},
         "/memories/a%2Fb/deprecate",
         {{"id", "a/b"}},
         R"({"reason":"r","replacement_memory_id":"m2","space_id":"s"})",
         "Deprecated: a/b\n  replacement: m2\n"},
        {{"supersede", "old", "new"},
         "/memories/old/supersede",
         {{"id", "old-canonical"}, {"memory_id", "x"}},
         R"({"newer_memory_id":"new"})",
         "Superseded: old-canonical\n  replacement: new\n"},
        {{"supersede", " old", "new", "--space-id", "", "--reason", "r"},
         "/memories/%20old/supersede",
         Json::object(),
         R"({"newer_memory_id":"new","reason":"r","space_id":""})",
         "Superseded:  old\n  replacement: new\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        // The reply is bound to the encoded path, so an id holding a slash has to arrive as one
        // segment: `a/b` is requested as `a%2Fb`, and the leading blank of ` old` as `%20`.
        server.on("POST", c.path, FakeReply::json(200, c.reply));
        std::vector<std::string> args = {"memories"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = run_mark(server, args);
        EXPECT_EQ(run.out, c.text) << testing::PrintToString(c.args);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.code, 0);
        // Comparing raw text also pins the key order: `--space-id s --reason old` is sent with
        // `reason` ahead of `space_id`.
        EXPECT_EQ(server.only_request().body, c.body) << testing::PrintToString(c.args);
        EXPECT_TRUE(server.all_replies_used());
    }
}

// Key order survives the round trip: `b` stays ahead of `a`, so the output is not sorted.
TEST(MemoryLifecycleTest, JsonPrintsTheReplyUnchanged) {
    FakeServer server;
    server.on("POST", "/memories/m1/archive", FakeReply::json(200, {{"b", 1}, {"a", "x"}}));
    server.on("POST", "/memories/m1/deprecate", FakeReply::json(200, Json::object()));
    // Two replies on one route are handed out in the order queued: the first deprecate run gets
    // `{}`, the second this 204.
    server.on("POST", "/memories/m1/deprecate", FakeReply::empty(204));
    auto run = run_mark(server, {"--json", "memories", "archive", "m1"});
    EXPECT_EQ(run.out, "{\n  \"b\": 1,\n  \"a\": \"x\"\n}\n");
    EXPECT_EQ(run.code, 0);
    run = run_mark(server, {"--json", "memories", "deprecate", "m1", "--replacement", "m2"});
    EXPECT_EQ(run.out, "{}\n");
    EXPECT_EQ(run.code, 0);
    // Nothing is read of the reply but members the line can do without: a 204 prints as null.
    run = run_mark(server, {"--json", "memories", "deprecate", "m1", "--replacement", "m2"});
    EXPECT_EQ(run.out, "null\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 0);
}

TEST(MemoryLifecycleTest, BlankIdsAreRefusedBeforeAnyRequest) {
    const std::vector<std::vector<std::string>> cases = {
        {"archive", " "}, {"deprecate", ""}, {"supersede", "\t", "new"}};
    for (const auto& args : cases) {
        FakeServer server;
        std::vector<std::string> text_args = {"memories", "--space", "Research"};
        // Inserting after the first word gives `memories archive " " --space Research`. Any
        // request made on behalf of the Space name would show up in the check at the end of the
        // loop.
        text_args.insert(text_args.begin() + 1, args.begin(), args.end());
        auto run = run_mark(server, text_args);
        EXPECT_EQ(run.err, "Invalid Input: No memory ID provided\n") << testing::PrintToString(args);
        EXPECT_EQ(run.code, 1);
        std::vector<std::string> json_args = {"--json", "memories"};
        json_args.insert(json_args.end(), args.begin(), args.end());
        // With --json the same refusal moves from stderr to stdout as an object, and the exit code
        // stays 1.
        run = run_mark(server, json_args);
        EXPECT_EQ(run.out, "{\n  \"error\": \"invalid_input\",\n  \"message\": \"No memory ID provided\"\n}\n");
        EXPECT_EQ(run.code, 1);
        // Checked after both runs, so it covers the text form and the JSON form.
        EXPECT_TRUE(server.requests().empty());
    }
}

// The reply's `detail` becomes the tail of the error line, after the path and status, and stdout
// stays empty.
TEST(MemoryLifecycleTest, ServerRefusalIsTheCommandsError) {
    FakeServer server;
    server.on("POST", "/memories/m1/supersede", FakeReply::json(404, {{"detail", "Memory not found"}}));
    const auto run = run_mark(server, {"memories", "supersede", "m1", "m2"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: /memories/m1/supersede returned 404: Memory not found\n");
    EXPECT_EQ(run.code, 1);
}

}  // namespace
}  // namespace tolv
