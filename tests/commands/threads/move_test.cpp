// `threads move` in process against the fake server: the selection body, the preview first, the
// refusal without --force, the dry run, and the report of the move.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

// Each test scripts replies on a fake server, runs the command against it, and compares the
// output, the exit code and the requests the server recorded. The command posts its selection to
// the preview path first and, if it may go on, posts again to the move path, so the order of
// requests matters as much as the printed text. In text mode the second post needs --force or -f,
// while the --json runs go on without it. Text errors are expected on stderr and JSON errors on
// stdout.
constexpr const char* kPreview = "/threads/bulk/move/preview";
constexpr const char* kMove = "/threads/bulk/move";

// Takes the arguments by value, so the caller's list stays as it was when "t" and "move" go in
// front. Cases that put --json ahead of the subcommand call run_against directly instead.
test::RunResult run_move(FakeServer& server, std::vector<std::string> args) {
    args.insert(args.begin(), {"t", "move"});
    return test::run_against(server, args);
}

TEST(ThreadsMoveTest, PreviewsThenMovesTheSameBodyWithForceOrJson) {
    // Both cases type " a ", "b" and "a": trimming makes the first and last equal, and the
    // duplicate is dropped, which leaves a and b in the order first typed.
    const Json body =
        Json::parse(R"({"selection": {"mode": "ids", "thread_ids": ["a", "b"]}, "target_space_id": "S1"})");
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // Only the text case passes --force; the JSON case leaves it out and must still reach the
    // move.
    const std::vector<Case> cases = {
        {{"t", "move", " a ", "b", "a", "--to-space-id", "S1", "--force"}, "Moved threads: 2 to S1\n"},
        {{"--json", "t", "move", " a ", "b", "a", "--to-space-id", "S1"},
         "{\n  \"moved_count\": 2,\n  \"failed_count\": 0\n}\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("POST", kPreview, FakeReply::json(200, {{"count", 2}}));
        server.on("POST", kMove, FakeReply::json(200, {{"moved_count", 2}, {"failed_count", 0}}));
        const auto run = test::run_against(server, c.args);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.code, 0);
        const auto requests = server.requests();
        // An ASSERT, because the lines below index the list and must not run when a request is
        // absent.
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].path, kPreview);
        EXPECT_EQ(requests[0].json(), body);
        // The raw text also pins the key order and the compact spacing as sent.
        EXPECT_EQ(requests[0].body, R"({"selection":{"mode":"ids","thread_ids":["a","b"]},"target_space_id":"S1"})");
        EXPECT_EQ(requests[1].path, kMove);
        // The move must repeat the previewed body byte for byte, or the count shown would describe
        // another selection.
        EXPECT_EQ(requests[1].body, requests[0].body);
    }
}

TEST(ThreadsMoveTest, SelectionBodies) {
    const Json roster = Json::parse(R"({"spaces": [{"id": "s-old", "name": "Old"}, {"id": "s-new", "name": "New"}]})");
    struct Case {
        std::vector<std::string> args;
        std::string body;
        // How often the run asks for the list of Spaces: never for ids, and once for each Space
        // given by name.
        std::size_t roster_requests;
    };
    // An ids body has source_space_id only when --space-id is given, while a space body has
    // exclude_thread_ids even when it is empty. The excludes "x" and " x " trim to one entry, and
    // "old" finds the Space "Old" whatever its case.
    const std::vector<Case> cases = {
        {{"a", "--to-space-id", "S1", "--space-id", "S0"},
         R"({"selection":{"mode":"ids","thread_ids":["a"],"source_space_id":"S0"},"target_space_id":"S1"})", 0},
        {{"--all-in-space-id", "S0", "--to-space-id", "S1", "--exclude", "x", "--exclude", " x "},
         R"({"selection":{"mode":"space","source_space_id":"S0","exclude_thread_ids":["x"]},"target_space_id":"S1"})",
         0},
        {{"--all-in-space", "old", "--to-space", "New"},
         R"({"selection":{"mode":"space","source_space_id":"s-old","exclude_thread_ids":[]},"target_space_id":"s-new"})",
         2},
    };
    for (const auto& c : cases) {
        FakeServer server;
        // The cases that give only ids never ask for /spaces, so its scripted reply is left over.
        server.allow_unused_replies();
        server.on("GET", "/spaces", FakeReply::json(200, roster));
        server.on("POST", kPreview, FakeReply::json(200, {{"count", 1}}));
        auto args = c.args;
        // The dry run stops after the preview, so no reply for the move path is scripted.
        args.push_back("--dry-run");
        const auto run = run_move(server, args);
        EXPECT_EQ(run.code, 0) << run.err;
        const auto previews = server.requests_to("POST", kPreview);
        ASSERT_EQ(previews.size(), 1u);
        EXPECT_EQ(previews[0].body, c.body);
        EXPECT_EQ(server.requests_to("GET", "/spaces").size(), c.roster_requests);
    }
}

TEST(ThreadsMoveTest, WithoutForceTheRunFailsAfterThePreview) {
    FakeServer server;
    server.on("POST", kPreview, FakeReply::json(200, {{"count", 7}}));
    // The 7 in the refusal comes from the preview's count, not from the two ids typed here.
    const auto run = run_move(server, {"a", "b", "--to-space-id", "S1"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: refusing to move 7 thread(s) without --force (no interactive prompt in the CLI)\n");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(server.only_request().path, kPreview);
}

TEST(ThreadsMoveTest, DryRunReportsThePreview) {
    struct Case {
        Json preview;
        std::string text;
        std::string json;
    };
    // A count that is no whole number, or a reply that is no object, reads as 0 in the text. The
    // JSON form keeps the reply's own fields and forces dry_run to true: an existing key is
    // overwritten in place and so stays first, an absent one is added at the end, and an array
    // reply leaves dry_run alone.
    const std::vector<Case> cases = {
        {{{"count", 3}}, "Dry run \u2014 no changes will be made.\n  3 threads would move to S1.\n",
         R"({"count":3,"dry_run":true})"},
        {{{"dry_run", false}, {"count", 1.5}}, "Dry run \u2014 no changes will be made.\n  0 threads would move to S1.\n",
         R"({"dry_run":true,"count":1.5})"},
        {Json::array({1}), "Dry run \u2014 no changes will be made.\n  0 threads would move to S1.\n",
         R"({"dry_run":true})"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("POST", kPreview, FakeReply::json(200, c.preview));
        const auto text = run_move(server, {"a", "--to-space-id", "S1", "--dry-run"});
        EXPECT_EQ(text.out, c.text);
        EXPECT_EQ(text.code, 0);
        const auto json = test::run_against(server, {"--json", "t", "move", "a", "--to-space-id", "S1", "--dry-run"});
        // Parsing and dumping again drops the indentation but keeps the key order, so the table
        // can hold compact text.
        EXPECT_EQ(Json::parse(json.out).dump(), c.json);
        EXPECT_EQ(json.code, 0);
        EXPECT_TRUE(server.requests_to("POST", kMove).empty());
    }
}

TEST(ThreadsMoveTest, RefusedSelectionsSendNoPreviewAndExitOne) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    // An id of blanks trims to nothing and counts as no id at all, so the first case gets the same
    // message as a line without ids.
    const std::vector<Case> cases = {
        {{"t", "move", "  ", "--to-space-id", "S1"}, "", "Invalid Input: Provide thread IDs or --all-in-space.\n"},
        {{"--json", "t", "move", "--to-space-id", "S1"},
         "{\n  \"error\": \"invalid_input\",\n  \"message\": \"Provide thread IDs or --all-in-space.\"\n}\n", ""},
        {{"t", "move", "a", "--all-in-space-id", "S0", "--to-space-id", "S1"},
         "",
         "Conflicting Selection: Pass thread IDs or --all-in-space, not both.\n"},
        {{"--json", "t", "move", "a", "--all-in-space-id", "S0", "--to-space-id", "S1"},
         "{\n  \"error\": \"conflicting_selection\",\n  \"message\": \"Pass thread IDs or --all-in-space, not "
         "both.\"\n}\n",
         ""},
    };
    for (const auto& c : cases) {
        FakeServer server;
        const auto run = test::run_against(server, c.args);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.code, 1);
        // The selection is checked before anything is sent, so no replies are scripted.
        EXPECT_TRUE(server.requests().empty());
    }
}

TEST(ThreadsMoveTest, FailedMovesAndSpaceErrorsExitOne) {
    FakeServer server;
    server.on("POST", kPreview, FakeReply::json(200, {{"count", 4}}));
    // The reply is a 200, yet one failed thread out of four is enough for exit code 1.
    server.on("POST", kMove, FakeReply::json(200, {{"moved_count", 3}, {"failed_count", 1}}));
    const auto text = run_move(server, {"a", "--to-space-id", "S1", "-f"});
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "Move completed with failures: Moved 3, failed 1.\n");
    EXPECT_EQ(text.code, 1);
    const auto json = test::run_against(server, {"--json", "t", "move", "a", "--to-space-id", "S1"});
    // With --json the counts still go to stdout although the run fails.
    EXPECT_EQ(Json::parse(json.out), Json({{"moved_count", 3}, {"failed_count", 1}}));
    EXPECT_EQ(json.code, 1);

    // A Space that cannot be resolved is reported before the selection is looked at.
    FakeServer unknown;
    unknown.on("GET", "/spaces", FakeReply::json(200, {{"spaces", Json::array()}}));
    // No thread ids are given either, so a selection check made first would have printed its own
    // message instead.
    const auto run = run_move(unknown, {"--to-space", "Nowhere"});
    EXPECT_EQ(run.code, 1);
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(run.err.rfind("error: Unknown Space name or alias: ", 0), 0u) << run.err;
    EXPECT_EQ(unknown.only_request().path, "/spaces");
}

}  // namespace
}  // namespace tolv
