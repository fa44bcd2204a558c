// `memories move` in process against the fake server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

constexpr const char* kPreview = "/memories/bulk/move/preview";
constexpr const char* kMove = "/memories/bulk/move";

// The reply to a Space lookup by name. The ids differ from the names, so a test can tell whether
// the id was sent or the name as typed.
const Json kRoster = Json::parse(R"({"spaces": [
    {"id": "s-team", "name": "Team"}, {"id": "s-archive", "name": "Archive"}]})");

// Runs `memories move` with `args` behind the command words. The arguments are taken by value
// because the words are inserted in front; `env` adds variables such as a default Space.
test::RunResult run_move(FakeServer& server, std::vector<std::string> args,
                         std::map<std::string, std::string> env = {}) {
    args.insert(args.begin(), {"memories", "move"});
    test::RunOptions options;
    options.env = std::move(env);
    return test::run_against(server, args, options);
}

// The preview must describe exactly the move that follows, so both requests have to carry the same
// body. --force is needed because a text run refuses to move without it.
TEST(MemoriesMoveTest, PreviewsThenMovesTheSameBody) {
    FakeServer server;
    server.on("POST", kPreview, FakeReply::json(200, {{"count", 2}}));
    server.on("POST", kMove, FakeReply::json(200, {{"moved_count", 2}, {"failed_count", 0}}));

    const auto run = run_move(server, {"a", "b", "--to-space-id", "S", "--force"});

    EXPECT_EQ(run.out, "Moved memories: 2 to S\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 0);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const Json body =
        Json::parse(R"({"selection": {"mode": "ids", "memory_ids": ["a", "b"]}, "target_space_id": "S"})");
    EXPECT_EQ(requests[0].path, kPreview);
    EXPECT_EQ(requests[0].json(), body);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].path, kMove);
    // Compares the raw bytes and not the parsed JSON, so the second body may not differ even in
    // key order or spacing.
    EXPECT_EQ(requests[1].body, requests[0].body);
}

// One way of choosing memories and the selection it must produce. `selection` is the JSON text of
// that inner object alone; the test adds the target around it.
struct SelectionCase {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    const char* selection;
    // True if a Space is given by name, which costs one GET of the roster. An exact id is sent as
    // it is, without a lookup.
    bool roster_request;
};

TEST(MemoriesMoveTest, SelectionBodies) {
    // Ids and excludes are trimmed, rid of blanks and deduplicated: "m1", " m1 " and "m2" become
    // m1 and m2. Names match whatever their case, so "archive" finds s-archive. The Space from the
    // environment must not narrow a selection by ids, or ids living elsewhere would be left out
    // without notice. A whole-Space selection carries exclude_memory_ids even if it is empty,
    // while a selection by ids leaves it out.
    const std::vector<SelectionCase> cases = {
        {"ids cleaned",
         {" a", "a", "  ", "b", "--to-space-id", "S"},
         {},
         R"({"mode": "ids", "memory_ids": ["a", "b"]})",
         false},
        {"scope Space by exact id",
         {"a", "--space-id", "X", "--to-space-id", "S"},
         {},
         R"({"mode": "ids", "memory_ids": ["a"], "source_space_id": "X"})",
         false},
        {"scope Space by name",
         {"a", "--space", "archive", "--to-space-id", "S"},
         {},
         R"({"mode": "ids", "memory_ids": ["a"], "source_space_id": "s-archive"})",
         true},
        {"the default Space does not scope the ids",
         {"a", "--to-space-id", "S"},
         {{"TOLV_SPACE_ID", "env-space"}},
         R"({"mode": "ids", "memory_ids": ["a"]})",
         false},
        {"whole Space, excludes cleaned",
         {"--all-in-space-id", "X", "--exclude", "m1", "--exclude", " m1 ", "--exclude", "m2", "--to-space-id", "S"},
         {},
         R"({"mode": "space", "source_space_id": "X", "exclude_memory_ids": ["m1", "m2"]})",
         false},
        {"whole Space without excludes",
         {"--all-in-space", "Team", "--to-space-id", "S"},
         {},
         R"({"mode": "space", "source_space_id": "s-team", "exclude_memory_ids": []})",
         true},
        {"--exclude ignored with ids",
         {"a", "--exclude", "a", "--to-space-id", "S"},
         {},
         R"({"mode": "ids", "memory_ids": ["a"]})",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server;
        // Queued just for the cases that look up a name. A roster reply left over would fail the
        // all_replies_used check at the end, so a case that skips its lookup is noticed.
        if (c.roster_request) {
            server.on("GET", "/spaces", FakeReply::json(200, kRoster));
        }
        server.on("POST", kPreview, FakeReply::json(200, {{"count", 1}}));
        server.on("POST", kMove, FakeReply::json(200, {{"moved_count", 1}, {"failed_count", 0}}));
        auto args = c.args;
        // Added here so that the cases list just the options that shape the selection.
        args.push_back("--force");
        const auto run = run_move(server, args, c.env);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, "Moved memories: 1 to S\n");
        const auto previews = server.requests_to("POST", kPreview);
        // Stops before previews[0] is read, which would be out of bounds if no preview was sent.
        ASSERT_EQ(previews.size(), 1u);
        EXPECT_EQ(previews[0].json(), Json({{"selection", Json::parse(c.selection)}, {"target_space_id", "S"}}));
        EXPECT_TRUE(server.all_replies_used());
    }
}

// The name is resolved to its id before anything else uses it: both the move body and the printed
// line carry s-team, not "Team".
TEST(MemoriesMoveTest, TargetSpaceByName) {
    FakeServer server;
    server.on("GET", "/spaces", FakeReply::json(200, kRoster));
    server.on("POST", kPreview, FakeReply::json(200, {{"count", 1}}));
    server.on("POST", kMove, FakeReply::json(200, {{"moved_count", 1}, {"failed_count", 0}}));
    const auto run = run_move(server, {"a", "--to-space", "Team", "--force"});
    EXPECT_EQ(run.out, "Moved memories: 1 to s-team\n");
    // at(0) throws if no move was sent, so the test fails there and does not read past the end.
    EXPECT_EQ(server.requests_to("POST", kMove).at(0).json()["target_space_id"], "s-team");
}

// One refusal with the exact text on both streams. Text refusals go to stderr, those under --json
// go to stdout as an object with an error code, so one of the two strings is empty in each case.
struct RefusalCase {
    const char* what;
    std::vector<std::string> args;
    Json preview;  // null: no preview expected
    std::string out;
    std::string err;
};

// Refusals name the problem, send nothing further and end with exit code 1.
TEST(MemoriesMoveTest, RefusalsExitOneWithoutMoving) {
    const std::vector<RefusalCase> cases = {
        {"ids and a whole Space",
         {"a", "--all-in-space-id", "X", "--to-space-id", "S", "--force"},
         nullptr,
         "",
         "Conflicting Selection: Pass memory IDs or --all-in-space, not both.\n"},
        {"ids and a whole Space, json",
         {"--json", "a", "--all-in-space-id", "X", "--to-space-id", "S"},
         nullptr,
         "{\n  \"error\": \"conflicting_selection\",\n  \"message\": \"Pass memory IDs or --all-in-space, not "
         "both.\"\n}\n",
         ""},
        {"only blank ids",
         {"  ", "\t", "--to-space-id", "S", "--force"},
         nullptr,
         "",
         "Invalid Input: Provide memory IDs or --all-in-space.\n"},
        {"only blank ids, json",
         {"-j", " ", "--to-space-id", "S"},
         nullptr,
         "{\n  \"error\": \"invalid_input\",\n  \"message\": \"Provide memory IDs or --all-in-space.\"\n}\n",
         ""},
        {"limit exceeded, default message",
         {"a", "--to-space-id", "S", "--force"},
         {{"count", 9000}, {"limit_exceeded", true}},
         "",
         "Selection Too Large: Too many memories.\n"},
        {"limit exceeded, server message",
         {"a", "--to-space-id", "S", "--force"},
         {{"count", 9000}, {"limit_exceeded", true}, {"message", "At most 5000 per move."}},
         "",
         "Selection Too Large: At most 5000 per move.\n"},
        {"limit exceeded, control characters neutralised on the terminal",
         {"a", "--to-space-id", "S", "--force"},
         {{"count", 9000}, {"limit_exceeded", true}, {"message", "Big\x1b[2J"}},
         "",
         "Selection Too Large: Big\xEF\xBF\xBD[2J\n"},
        {"limit exceeded, json carries the message as sent",
         {"--json", "a", "--to-space-id", "S"},
         {{"count", 9000}, {"limit_exceeded", true}, {"message", "Big\x1b"}},
         "{\n  \"error\": \"selection_too_large\",\n  \"message\": \"Big\\u001b\"\n}\n",
         ""},
        {"limit exceeded, json",
         {"--json", "a", "--to-space-id", "S"},
         {{"count", 9000}, {"limit_exceeded", true}, {"message", "At most 5000."}},
         "{\n  \"error\": \"selection_too_large\",\n  \"message\": \"At most 5000.\"\n}\n",
         ""},
        {"no --force",
         {"a", "b", "c", "--to-space-id", "S"},
         {{"count", 3}, {"limit_exceeded", true}},
         "",
         "error: refusing to move 3 item(s) without --force (tolv has no interactive prompt; run it again with "
         "--force)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server;
        // No reply is queued if no preview is expected.
        if (!c.preview.is_null()) {
            server.on("POST", kPreview, FakeReply::json(200, c.preview));
        }
        const auto run = run_move(server, c.args);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.code, 1);
        // One request at most, and that is the preview: the move itself must not be sent after a
        // refusal.
        EXPECT_EQ(server.requests().size(), c.preview.is_null() ? 0u : 1u);
        EXPECT_TRUE(server.all_replies_used());
    }
}

// The target Space and a scope Space by name are looked up before the selection is checked.
TEST(MemoriesMoveTest, SpaceLookupsComeBeforeTheSelectionCheck) {
    FakeServer server;
    server.on("GET", "/spaces", FakeReply::json(200, kRoster));
    // --to-space and --space each need the roster, --all-in-space-id is an exact id and needs
    // none. The arguments conflict as well, and that is reported after both lookups, without a
    // preview.
    const auto run = run_move(server, {"a", "--all-in-space-id", "X", "--to-space", "Team", "--space", "Archive"});
    EXPECT_EQ(run.err, "Conflicting Selection: Pass memory IDs or --all-in-space, not both.\n");
    EXPECT_EQ(run.code, 1);
    // Two lookups although one reply was queued: the roster is fetched once per name, and the last
    // queued reply answers again.
    EXPECT_EQ(server.requests_to("GET", "/spaces").size(), 2u);
    EXPECT_EQ(server.requests().size(), 2u);

    // A second server keeps the request counts of the two halves apart.
    FakeServer unknown;
    unknown.on("GET", "/spaces", FakeReply::json(200, kRoster));
    const auto failed = run_move(unknown, {"a", "--to-space", "Nowhere", "--force"});
    EXPECT_EQ(failed.err, "error: Unknown Space name or alias: \"Nowhere\"\n");
    EXPECT_EQ(failed.code, 1);
    // The failed lookup is the last request, so an unknown target never gets as far as a preview.
    EXPECT_EQ(unknown.requests().size(), 1u);
}

// Some memories did move, but a failed_count above 0 still makes the exit code 1, so a script
// cannot take the run for a full success.
TEST(MemoriesMoveTest, PartialFailureExitsOne) {
    FakeServer server;
    server.on("POST", kPreview, FakeReply::json(200, {{"count", 3}}));
    server.on("POST", kMove, FakeReply::json(200, {{"moved_count", 1}, {"failed_count", 2}}));
    const auto text = run_move(server, {"a", "b", "c", "--to-space-id", "S", "--force"});
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "Move completed with failures: Moved 1, failed 2.\n");
    EXPECT_EQ(text.code, 1);

    // Runs again on the same server, whose last replies are served once more. Under --json the
    // counts go to stdout and stderr stays empty, so the exit code is what tells of the failure
    // besides failed_count.
    const auto json = run_move(server, {"--json", "a", "b", "c", "--to-space-id", "S"});
    EXPECT_EQ(json.out, "{\n  \"moved_count\": 1,\n  \"failed_count\": 2\n}\n");
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(json.code, 1);
}

// With --json the move goes ahead without --force, and the reply is printed unchanged.
TEST(MemoriesMoveTest, JsonMovesWithoutForce) {
    FakeServer server;
    server.on("POST", kPreview, FakeReply::json(200, {{"count", 1}}));
    // The "extra" field has no meaning to the command; it is there to show that the reply is
    // passed on whole and not rebuilt from known fields.
    server.on("POST", kMove, FakeReply::json(200, {{"moved_count", 1}, {"failed_count", 0}, {"extra", "x"}}));
    const auto run = run_move(server, {"--json", "a", "--to-space-id", "S"});
    EXPECT_EQ(Json::parse(run.out), Json({{"moved_count", 1}, {"failed_count", 0}, {"extra", "x"}}));
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(server.all_replies_used());
}

// One preview reply and the output a dry run makes of it. There is no field for stderr or the exit
// code, since a dry run ends with 0 and an empty stderr in all of these cases.
struct DryRunCase {
    const char* what;
    std::vector<std::string> args;
    Json preview;
    std::string out;
};

TEST(MemoriesMoveTest, DryRunPreviewsOnly) {
    // A dry run reports an exceeded limit and does not refuse because of it, and it needs no
    // --force. A missing count reads as 0, and a missing message still prints its indented line.
    // Under --json, dry_run is set to true: in place if the reply has it, at the end if not, and
    // as the sole key if the reply is not an object.
    const std::vector<DryRunCase> cases = {
        {"text",
         {"a", "--to-space-id", "S", "--dry-run", "--force"},
         {{"count", 4}},
         "Dry run \u2014 no changes will be made.\n  4 memories would move to S.\n"},
        {"text, no count, limit exceeded without message",
         {"a", "--to-space-id", "S", "--dry-run"},
         {{"limit_exceeded", true}},
         "Dry run \u2014 no changes will be made.\n  0 memories would move to S.\n  \n"},
        {"text, limit exceeded with message",
         {"a", "--to-space-id", "S", "--dry-run"},
         {{"count", 7}, {"limit_exceeded", true}, {"message", "Too big."}},
         "Dry run \u2014 no changes will be made.\n  7 memories would move to S.\n  Too big.\n"},
        {"json keeps an existing dry_run in place",
         {"--json", "a", "--to-space-id", "S", "--dry-run"},
         {{"count", 1}, {"dry_run", false}, {"limit_exceeded", true}},
         "{\n  \"count\": 1,\n  \"dry_run\": true,\n  \"limit_exceeded\": true\n}\n"},
        {"json appends dry_run",
         {"--json", "a", "--to-space-id", "S", "--dry-run"},
         {{"count", 1}},
         "{\n  \"count\": 1,\n  \"dry_run\": true\n}\n"},
        {"json, a reply that is not an object",
         {"--json", "a", "--to-space-id", "S", "--dry-run"},
         Json::array({1}),
         "{\n  \"dry_run\": true\n}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server;
        server.on("POST", kPreview, FakeReply::json(200, c.preview));
        const auto run = run_move(server, c.args);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.code, 0);
        // The preview alone; a second request would be a move.
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

TEST(MemoriesMoveTest, FailedPreviewIsTheCommandsError) {
    FakeServer server;
    // Just the preview has a reply here. Its failure must end the command although --force was
    // given, because nothing is then known about what would be moved.
    server.on("POST", kPreview, FakeReply::json(500, {{"detail", "boom"}}));
    const auto run = run_move(server, {"a", "--to-space-id", "S", "--force"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: /memories/bulk/move/preview returned 500: boom\n");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace tolv

namespace tolv {
namespace {

// Space refusals name the option pair the user typed, not --space/--space-id.
TEST(MemoriesMoveTest, SpaceRefusalsNameTheOptionsUsed) {
    // No replies are queued, as blank names are to be refused before any request. A blank name is
    // not the same as an empty id, which is why the message points to the id option for the Space
    // whose id is empty.
    FakeServer server;
    const auto blank_target = run_move(server, {"a", "--to-space", "  ", "--force"});
    EXPECT_EQ(blank_target.err,
              "error: --to-space requires a nonblank name or alias; use --to-space-id '' for the exact empty Space "
              "ID\n");
    EXPECT_EQ(blank_target.code, 1);
    const auto blank_source = run_move(server, {"--all-in-space", " ", "--to-space-id", "S", "--force"});
    EXPECT_EQ(blank_source.err,
              "error: --all-in-space requires a nonblank name or alias; use --all-in-space-id '' for the exact empty "
              "Space ID\n");
    // Covers both runs above, since they share the server.
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace tolv
