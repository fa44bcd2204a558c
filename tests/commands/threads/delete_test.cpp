// `threads delete` in process against the fake server: the refusal without --force, the dry-run
// preview, the DELETE with its cascade pair, and the counts printed after it.
#include <gtest/gtest.h>

#include <optional>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::HeaderPairs;
using test::run_against;

// The Space list that turns the name "Research" into the id S1 when --space is used.
const Json kSpaces = {{"spaces", {{{"id", "S1"}, {"name", "Research"}}}}};

TEST(ThreadsDeleteTest, TextModeRefusesWithoutForceAfterTheSpaceLookup) {
    FakeServer server;
    server.on("GET", "/spaces", FakeReply::json(200, kSpaces));
    const auto result = run_against(server, {"threads", "delete", "T", "--space", "Research"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "error: refusing to delete T without --force (this command-line client has no interactive prompt)\n");
    // The lookup must be the one request: it shows that the Space is resolved first and that no
    // DELETE follows the refusal. It is an ASSERT because the next line indexes the list.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/spaces");
}

TEST(ThreadsDeleteTest, DeletesWithForceOrJsonAndSendsTheCascadePair) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        Json reply;
        std::string target;
        std::string out;
    };
    // Memories are reported only with --cascade: a reply of 3 without it gives no text and a 0 in
    // the JSON result. The counts line holds just the counts above zero and is dropped when there
    // are none; 1.5 is not an integer and is not shown. In the target, the slash of an id becomes
    // %2F, while a blank in the query becomes a plus, so "S 1" is sent as S+1. The last case has
    // no --force: --json is enough to go ahead.
    const std::vector<Case> cases = {
        {"cascade with both counts",
         {"threads", "delete", "a/b", "--cascade", "--force"},
         {{"deleted_messages", 12}, {"deleted_memories", 3}},
         "/threads/a%2Fb?cascade_delete_memories=true",
         "Deleted: a/b\n  messages: 12, memories: 3\n"},
        {"memories without cascade are not read",
         {"threads", "delete", "T", "-f", "--space-id", "S 1"},
         {{"deleted_messages", 0}, {"deleted_memories", 3}},
         "/threads/T?cascade_delete_memories=false&space_id=S+1",
         "Deleted: T\n"},
        {"only memories", {"threads", "delete", "T", "-f", "--cascade"}, {{"deleted_memories", 2}},
         "/threads/T?cascade_delete_memories=true", "Deleted: T\n  memories: 2\n"},
        {"odd counts", {"threads", "delete", "T", "-f"}, {{"deleted_messages", 1.5}},
         "/threads/T?cascade_delete_memories=false", "Deleted: T\n"},
        {"json without force",
         {"--json", "threads", "delete", "T"},
         {{"deleted_messages", 4}, {"deleted_memories", 3}},
         "/threads/T?cascade_delete_memories=false",
         "{\n  \"success\": true,\n  \"id\": \"T\",\n  \"deleted_messages\": 4,\n  \"deleted_memories\": 0\n}\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        // Routes are matched by path alone, so the query is cut off:
        // "/threads/a%2Fb?cascade_delete_memories=true" is registered as "/threads/a%2Fb".
        const auto request_path = c.target.substr(0, c.target.find('?'));
        server.on("DELETE", request_path, FakeReply::json(200, c.reply));
        const auto result = run_against(server, c.args);
        EXPECT_EQ(result.code, 0) << c.what << ": " << result.err;
        EXPECT_EQ(result.out, c.out) << c.what;
        const auto request = server.only_request();
        EXPECT_EQ(request.method, "DELETE") << c.what;
        // The whole target is compared, query included, so the cascade value has to be sent even
        // when it is false.
        EXPECT_EQ(request.target, c.target) << c.what;
    }
}

TEST(ThreadsDeleteTest, DryRunOnlyLooksTheThreadUp) {
    struct Case {
        const char* what;
        std::vector<std::string> flags;
        FakeReply reply;
        std::string text;
        std::string json;
    };
    const std::string head = "Dry run \u2014 no changes will be made.\n\n";
    // When the reply has a "thread", its title counts even if empty: the last found thread shows
    // no title line instead of falling back to "top". The top-level title is used when there is no
    // such key. A "total_messages" of 9 wins over the two entries in "messages"; without it the
    // entries are counted, and with neither the count is 0. A 404 is a valid answer, printed as
    // "not found" with exit code 0.
    const std::vector<Case> cases = {
        {"title from the thread, count from total, cascade",
         {"--cascade", "--force"},
         FakeReply::json(200, {{"thread", {{"title", "Plans"}}}, {"title", "top"}, {"total_messages", 9},
                               {"messages", Json::array({1, 2})}}),
         head + "  - delete thread T\n           title: Plans\n           messages: 9\n"
                "           + cascade: would also delete extracted memories\n",
         R"({"dry_run":true,"id":"T","cascade":true,"exists":true,"title":"Plans","message_count":9})"},
        {"no thread key: title of the reply itself, count of messages",
         {},
         FakeReply::json(200, {{"title", "Top"}, {"messages", Json::array({1, 2, 3, 4})}}),
         head + "  - delete thread T\n           title: Top\n           messages: 4\n",
         R"({"dry_run":true,"id":"T","cascade":false,"exists":true,"title":"Top","message_count":4})"},
        {"empty title, no count",
         {},
         FakeReply::json(200, {{"thread", {{"title", ""}}}, {"title", "top"}}),
         head + "  - delete thread T\n           messages: 0\n",
         R"({"dry_run":true,"id":"T","cascade":false,"exists":true,"title":"","message_count":0})"},
        {"missing thread",
         {"--cascade"},
         FakeReply::json(404, {{"detail", "Thread not found"}}),
         head + "  - not found T\n",
         R"({"dry_run":true,"id":"T","cascade":true,"exists":false,"error":"/threads/T returned 404: Thread not found"})"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("GET", "/threads/T", c.reply);
        std::vector<std::string> args = {"threads", "delete", "T", "--dry-run", "--space-id", "S"};
        // The first case adds --force, which must not turn the dry run into a real delete.
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const auto text = run_against(server, args);
        EXPECT_EQ(text.code, 0) << c.what;
        EXPECT_EQ(text.out, c.text) << c.what;
        // The same arguments are reused for the JSON run, so this has to come after the text run.
        args.insert(args.begin(), "--json");
        const auto json = run_against(server, args);
        EXPECT_EQ(json.code, 0) << c.what;
        EXPECT_EQ(Json::parse(json.out).dump(), c.json) << c.what;
        for (const auto& request : server.requests()) {
            // Checks the requests of both runs together: a DELETE from either of them, or a lookup
            // without the Space, would fail here.
            EXPECT_EQ(request.method + " " + request.target, "GET /threads/T?space_id=S") << c.what;
        }
    }
}

// Only the server's "no such thread" is a dry run's answer; a lookup that failed says nothing of what
// a delete would do and fails the command.
TEST(ThreadsDeleteTest, ADryRunWhoseLookupFailedIsAnError) {
    struct Case {
        const char* what;
        std::optional<FakeReply> reply;  // none: no server answers
        std::string err;
    };
    // An empty err means that the wording is left open and just the "error: " prefix is checked.
    // That suits the last two cases, whose text comes from parsing or from the connection.
    const std::vector<Case> cases = {
        {"server error", FakeReply::json(500, {{"detail", "boom"}}), "error: /threads/T returned 500: boom\n"},
        {"refused", FakeReply::json(403, {{"detail", "no"}}), "error: /threads/T returned 403: no\n"},
        {"not JSON", FakeReply::text(200, "<html>"), ""},
        {"unreachable", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        // Both modes must behave alike here: the error goes to stderr as plain text and stdout
        // stays empty, even with --json.
        for (const bool json : {false, true}) {
            FakeServer server;
            std::vector<std::string> args = {"threads", "delete", "T", "--dry-run"};
            if (json) {
                args.insert(args.begin(), "--json");
            }
            test::RunResult result;
            if (c.reply) {
                server.on("GET", "/threads/T", *c.reply);
                result = run_against(server, args);
            } else {
                // Only the URL is set, with no transport from the fake server, so this run has to
                // fail at reaching the address.
                test::LineOptions options;
                options.env["TOLV_API_URL"] = "http://127.0.0.1:1";
                result = test::run_line(args, options);
            }
            EXPECT_EQ(result.code, 1) << c.what;
            EXPECT_EQ(result.out, "") << c.what;
            EXPECT_EQ(result.err.rfind("error: ", 0), 0u) << c.what << ": " << result.err;
            if (!c.err.empty()) {
                EXPECT_EQ(result.err, c.err) << c.what;
            }
        }
    }
}

TEST(ThreadsDeleteTest, ASpaceErrorComesBeforeTheRefusalAndAServerErrorFails) {
    FakeServer server;
    // Giving both --space and --space-id is an error in itself. It is found before the missing
    // --force is reported and before any Space lookup, so the request list stays empty.
    const auto both = run_against(server, {"threads", "delete", "T", "--space", "A", "--space-id", "B"});
    EXPECT_EQ(both.code, 1);
    EXPECT_EQ(both.err.find("refusing"), std::string::npos) << both.err;
    EXPECT_TRUE(server.requests().empty());

    server.on("DELETE", "/threads/T", FakeReply::json(500, {{"detail", "boom"}}));
    // --json takes the place of --force here, so the DELETE is sent and meets the 500. The error
    // is plain text on stderr, with no JSON result on stdout.
    const auto failed = run_against(server, {"--json", "threads", "delete", "T"});
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "error: /threads/T returned 500: boom\n");
}

}  // namespace
}  // namespace tolv
