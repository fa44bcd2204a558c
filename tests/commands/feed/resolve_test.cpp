// `feed resolve` in process against the fake memory server: the phase the options choose, the body
// sent, the checks a reply must pass (each failure with its message), the confirm command of a
// preview, and the failure object printed with --json.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/output/json_output.h"
#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::RunResult;

// The address for event ev1, the id that resolve() passes in each run. Tests that use another id
// spell out their own encoded path.
const char* const kReview = "/agent/feed/events/ev1/review";

// Builds expected text with the output library's own writer, so these tests hold the command to
// the shared JSON layout without a copy of it. Callers add the line breaks that the command prints
// after the JSON.
std::string pretty(const Json& value) {
    std::ostringstream stream;
    write_pretty_json(stream, value);
    return stream.str();
}

// One Memory record with the evidence a preview must carry. The innermost braces of labels make an
// object and the pair around them makes the list, so labels is a list of one object; with one pair
// fewer it would be a bare object. Only m2 is marked as latest.
Json memory(const std::string& id) {
    return {{"id", id},
            {"title", "Title " + id},
            {"content", ""},
            {"space_id", "sp"},
            {"lifecycle_state", "active"},
            {"is_latest", id == "m2"},
            {"evidence_fields", Json::object()},
            {"labels", {{{"id", "l1"}, {"name", "work"}}}}};
}

// A preview that passes the checks: two Memories with different ids, and two different endpoints
// that each name one of them. The failing rows further down start from this and change a field, so
// a change here has to keep it valid or those rows would fail for another reason.
Json good_preview() {
    return {{"plan_id", "plan-7"},
            {"action", "keep_both_linked"},
            {"can_apply", true},
            {"memories", {memory("m1"), memory("m2")}},
            {"from_memory_id", "m1"},
            {"to_memory_id", "m2"},
            {"relation", "updates"},
            {"current_edges", Json::array()},
            {"score", 0.8}};
}

// Wraps a result in the outer reply. The default action matches the one in good_preview(), because
// a preview whose action differs from the outer one is refused as an invalid plan.
Json reply_with(Json result, const std::string& action = "keep_both_linked") {
    return {{"protocol_version", 1},
            {"success", true},
            {"event_id", "ev1"},
            {"action", action},
            {"result", std::move(result)},
            {"message", "ok"}};
}

// The result repeats success and event_id from the outer reply. Both levels are checked, so both
// have to name ev1.
Json preview_reply() {
    return reply_with({{"success", true}, {"event_id", "ev1"}, {"preview", good_preview()}});
}

// A settled decision: the result holds a resolution string and no preview. The action is written
// in both places so that the two agree.
Json recorded_reply(const std::string& action) {
    return reply_with({{"success", true}, {"event_id", "ev1"}, {"resolution", action}}, action);
}

// Runs the command for ev1. The --json flag belongs to the program, not to the subcommand, so it
// goes in front: a dismissal with json set runs as `--json feed resolve ev1 --action dismiss`.
RunResult resolve(FakeServer& server, std::vector<std::string> options, bool json = false) {
    std::vector<std::string> args = {"feed", "resolve", "ev1"};
    args.insert(args.end(), options.begin(), options.end());
    if (json) {
        args.insert(args.begin(), "--json");
    }
    return test::run_against(server, args);
}

// A dismissal needs no plan, so it goes straight to the apply phase. Options that were not given
// are sent as null instead of being left out, and the body is compared as text, which fixes the
// member order too.
TEST(FeedResolveTest, ADismissalAppliesInOneCall) {
    FakeServer server;
    const Json reply = recorded_reply("dismiss");
    server.on("POST", kReview, FakeReply::json(200, reply));
    const RunResult run = resolve(server, {"--action", "dismiss"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Recorded review decision\n" + pretty(reply) + "\n");
    const auto request = server.only_request();
    EXPECT_EQ(request.target, kReview);
    EXPECT_EQ(request.body,
              R"({"phase":"apply","action":"dismiss","memory_ids":null,"resolution_note":null,"plan_id":null})");

    FakeServer json;
    json.on("POST", kReview, FakeReply::json(200, reply));
    const RunResult as_json = resolve(json, {"--action", "dismiss"}, true);
    ASSERT_EQ(as_json.code, 0) << as_json.err;
    // With --json the whole server reply is printed without the heading line. It is compared after
    // parsing, so layout does not matter here.
    EXPECT_EQ(Json::parse(as_json.out), reply);
}

// The action is rewritten from hyphens to underscores, while the note and the Memory ids keep
// their spaces and the order in which they were typed.
TEST(FeedResolveTest, TheBodyCarriesTheValuesAsTyped) {
    FakeServer server;
    // The id " ev/1" is encoded as one path segment, so its slash cannot split the path. The empty
    // object fails the reply checks, which explains the exit code 1 below; the body has already
    // been sent by then and can still be compared.
    server.on("POST", "/agent/feed/events/%20ev%2F1/review", FakeReply::json(200, Json::object()));
    const RunResult run = test::run_against(server, {"feed", "resolve", " ev/1", "--action", "custom-note-only",
                                                     "--note", " kept ", "--memory-id", "m 2", "--memory-id", "m1"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(server.only_request().body,
              R"({"phase":"apply","action":"custom_note_only","memory_ids":["m 2","m1"],"resolution_note":" kept ",)"
              R"("plan_id":null})");

    FakeServer apply;
    apply.on("POST", kReview, FakeReply::json(200, recorded_reply("keep_newer_as_latest")));
    // Here --apply-plan fills plan_id and selects the apply phase, as --plan-id does elsewhere.
    // The spaces around the plan id are sent unchanged.
    const RunResult applied = resolve(apply, {"--action", "keep-newer-as-latest", "--apply-plan", " plan-7 "});
    ASSERT_EQ(applied.code, 0) << applied.err;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(applied.out.rfind("Recorded review decision\n", 0), 0u) << applied.out;
    EXPECT_EQ(apply.only_request().body,
              R"({"phase":"apply","action":"keep_newer_as_latest","memory_ids":null,"resolution_note":null,)"
              R"("plan_id":" plan-7 "})");
}

// Options that contradict each other or break a limit must end the run before a request is made,
// which the empty request list confirms.
TEST(FeedResolveTest, RefusedOptionsSendNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::string notes = "Notes and dismissals apply directly; --preview and --plan-id are only for graph decisions";
    // An empty --plan-id still counts as given, so the second row is refused for mixing it with a
    // direct action and not for being blank. The last row breaks two rules, a blank event id and a
    // note of 1001 characters, and shows that the id is checked first.
    const std::vector<Case> cases = {
        {{"ev1", "--action", "dismiss", "--preview"}, notes},
        {{"ev1", "--action", "no-change-needed", "--plan-id", ""}, notes},
        {{"ev1", "--action", "keep-both-linked", "--plan-id", "  "}, "--plan-id must not be empty"},
        {{"ev1", "--action", "dismiss", "--note", std::string(1001, 'n')},
         "resolution_note must be at most 1000 characters"},
        {{" ", "--action", "dismiss", "--note", std::string(1001, 'n')}, "event_id and action are required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        FakeServer server;
        std::vector<std::string> args = {"feed", "resolve"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Calls run_against directly because the rows supply their own event id, which resolve()
        // would fix to ev1.
        const RunResult run = test::run_against(server, args);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "error: " + c.error + "\n");
        EXPECT_TRUE(server.requests().empty());
    }

    FakeServer server;
    // With --json a failure is reported twice: as an object on standard output and as the usual
    // error line on standard error. The status is null because no reply was received.
    const RunResult json = resolve(server, {"--action", "dismiss", "--preview"}, true);
    EXPECT_EQ(json.code, 1);
    EXPECT_EQ(Json::parse(json.out).dump(),
              R"({"success":false,"event_id":"ev1","error":"review_failed","status":null,"detail":")" + notes + "\"}");
    EXPECT_EQ(json.err, "error: " + notes + "\n");
    EXPECT_TRUE(server.requests().empty());
}

// A graph decision without a plan id only previews. The command it prints repeats the typed
// options and adds the plan id from the reply, so running it confirms that same plan.
TEST(FeedResolveTest, AGraphDecisionPreviewsAndPrintsTheConfirmCommand) {
    Json reply = reply_with({{"success", true}, {"event_id", "it's"}, {"preview", good_preview()}});
    reply["event_id"] = "it's";
    FakeServer server;
    server.on("POST", "/agent/feed/events/it%27s/review", FakeReply::json(200, reply));
    const RunResult run = test::run_against(server, {"feed", "resolve", "it's", "--action", "keep-both-linked",
                                                     "--memory-id", "m1", "--memory-id", "m'2", "--note", "a''b"});
    ASSERT_EQ(run.code, 0) << run.err;
    // Inside single quotes a shell cannot escape an apostrophe, so each one closes the quote, adds
    // \' and opens it again: it's becomes 'it'\''s'. The action is printed with hyphens, as the
    // option takes it, although the body carries underscores.
    EXPECT_EQ(run.out, "Review preview (no changes applied)\n" + pretty(good_preview()) +
                           "\n\nAfter reviewing this evidence, confirm against the same server and identity:\n"
                           "  tolv feed resolve 'it'\\''s' --action keep-both-linked --memory-id 'm1' --memory-id "
                           "'m'\\''2' --note 'a'\\'''\\''b' --plan-id 'plan-7'\n");
    EXPECT_EQ(server.only_request().body,
              R"({"phase":"preview","action":"keep_both_linked","memory_ids":["m1","m'2"],"resolution_note":"a''b",)"
              R"("plan_id":null})");

    Json closed = preview_reply();
    // A preview that cannot be applied is still a valid answer: the exit code stays 0 and a
    // sentence takes the place of the confirm command.
    closed["result"]["preview"]["can_apply"] = false;
    FakeServer refused;
    refused.on("POST", kReview, FakeReply::json(200, closed));
    const RunResult cannot = resolve(refused, {"--action", "keep-both-linked", "--preview"});
    ASSERT_EQ(cannot.code, 0) << cannot.err;
    // Assigning to an existing key keeps its position, so the rendered text lines up with the
    // preview taken from the reply.
    Json shown = good_preview();
    shown["can_apply"] = false;
    EXPECT_EQ(cannot.out, "Review preview (no changes applied)\n" + pretty(shown) +
                              "\n\nThis decision cannot be applied to the current evidence.\n");
    EXPECT_EQ(refused.only_request().json()["phase"], "preview");
}

// Each reply arrives with status 200, so the failures come from its content alone. Standard output
// has to stay empty, so that a refused reply is never shown as a result.
TEST(FeedResolveTest, RepliesThatFailTheChecks) {
    struct Case {
        std::string what;
        Json reply;
        std::string error;
        // Without a plan id this asks for a preview. Rows that test the apply phase replace it.
        std::vector<std::string> options = {"--action", "keep-both-linked"};
    };
    // Changes only the nested preview, while reply_changed below can reach the whole reply. Both
    // start from a fresh reply, so no row affects another.
    const auto preview_with = [](const std::function<void(Json&)>& change) {
        Json reply = preview_reply();
        change(reply["result"]["preview"]);
        return reply;
    };
    const auto reply_changed = [](const std::function<void(Json&)>& change) {
        Json reply = preview_reply();
        change(reply);
        return reply;
    };
    const std::string identity = "Invalid guarded review response identity or protocol";
    const std::string plan = "Invalid review preview plan";
    const std::string evidence = "Review preview is missing full Memory evidence";
    const std::string endpoint = "Review preview has an invalid relationship endpoint";
    const std::string relationship = "Review preview is missing relationship evidence";
    // Event ids are compared exactly: "ev1 " with a trailing space is refused. Setting both
    // endpoints to m1 passes the endpoint check, since m1 is a listed Memory, and fails the
    // relationship check instead. A null outer action gets past the reader but not the plan check.
    const std::vector<Case> cases = {
        {"protocol 2 with an action error", reply_changed([](Json& r) {
             // Two faults at once: the identity message has to win, so the protocol is checked
             // before an action error is reported.
             r["protocol_version"] = 2;
             r["result"]["action_result"] = {{"error", "boom"}};
         }),
         identity},
        {"tool failed", reply_changed([](Json& r) { r["success"] = false; }), identity},
        {"another event", reply_changed([](Json& r) { r["event_id"] = "ev2"; }), identity},
        {"result success as text", reply_changed([](Json& r) { r["result"]["success"] = "true"; }), identity},
        {"result for another event", reply_changed([](Json& r) { r["result"]["event_id"] = "ev1 "; }), identity},
        {"action error text", reply_changed([](Json& r) { r["result"]["action_result"] = {{"error", "boom"}}; }),
         "Review action failed: \"boom\""},
        {"action error object",
         reply_changed([](Json& r) { r["result"]["action_result"] = {{"error", {{"code", 4}}}}; }),
         R"(Review action failed: {"code":4})"},
        {"blank plan id", preview_with([](Json& p) { p["plan_id"] = " "; }), plan},
        {"other action", preview_with([](Json& p) { p["action"] = "keep_newer_as_latest"; }), plan},
        {"no top-level action", reply_changed([](Json& r) { r["action"] = nullptr; }), plan},
        {"can_apply as text", preview_with([](Json& p) { p["can_apply"] = "yes"; }), plan},
        {"shared Memory ids", preview_with([](Json& p) { p["memories"][1]["id"] = "m1"; }), evidence},
        {"three Memories", preview_with([](Json& p) { p["memories"].push_back(memory("m3")); }), evidence},
        {"empty id", preview_with([](Json& p) { p["memories"][0]["id"] = ""; }), evidence},
        {"label without name", preview_with([](Json& p) { p["memories"][0]["labels"][0].erase("name"); }), evidence},
        {"evidence not an object", preview_with([](Json& p) { p["memories"][1]["evidence_fields"] = Json::array(); }),
         evidence},
        {"endpoint names neither", preview_with([](Json& p) { p["to_memory_id"] = "m9"; }), endpoint},
        {"endpoint missing", preview_with([](Json& p) { p.erase("from_memory_id"); }), endpoint},
        {"same endpoints", preview_with([](Json& p) { p["to_memory_id"] = "m1"; }), relationship},
        {"no relation", preview_with([](Json& p) { p["relation"] = 3; }), relationship},
        {"edges not a list", preview_with([](Json& p) { p["current_edges"] = Json::object(); }), relationship},
        {"preview in the apply phase", preview_reply(), "Server returned a preview instead of the confirmed decision",
         {"--action", "keep-both-linked", "--plan-id", "plan-7"}},
        {"settled in the preview phase", recorded_reply("keep_both_linked"),
         "Server settled a preview instead of returning evidence"},
        {"resolution as a number", reply_changed([](Json& r) { r["result"] = {{"success", true}, {"event_id", "ev1"}, {"resolution", 5}}; }),
         "Review response is missing the recorded resolution", {"--action", "no-change-needed"}},
        {"missing message", reply_changed([](Json& r) { r.erase("message"); }),
         "Invalid guarded review response: missing field `message`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server;
        server.on("POST", kReview, FakeReply::json(200, c.reply));
        const RunResult run = resolve(server, c.options);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "error: " + c.error + "\n");
    }
}

TEST(FeedResolveTest, RepliesThatPass) {
    Json null_error = preview_reply();
    // A null error means that the action did not fail, in contrast to the text and object errors
    // in the table above.
    null_error["result"]["action_result"] = {{"error", nullptr}};
    FakeServer server;
    server.on("POST", kReview, FakeReply::json(200, null_error));
    const RunResult run = resolve(server, {"--action", "keep-both-linked"});
    EXPECT_EQ(run.code, 0) << run.err;

    // Asked for a preview of an event settled earlier: the recorded decision is shown.
    Json settled = recorded_reply("keep_both_linked");
    // This flag decides the outcome. The same reply without it is refused in the preview phase, as
    // the "settled in the preview phase" row shows.
    settled["result"]["already_resolved"] = true;
    FakeServer earlier;
    earlier.on("POST", kReview, FakeReply::json(200, settled));
    const RunResult shown = resolve(earlier, {"--action", "keep-both-linked"});
    ASSERT_EQ(shown.code, 0) << shown.err;
    EXPECT_EQ(shown.out, "Recorded review decision\n" + pretty(settled) + "\n");
}

TEST(FeedResolveTest, FailuresInJsonCarryTheStatus) {
    FakeServer blank;
    // An empty body with status 200 is read as JSON null, so it fails in the record reader. Only
    // the start of the message is compared.
    blank.on("POST", kReview, FakeReply::empty(200));
    const RunResult empty = resolve(blank, {"--action", "dismiss"});
    EXPECT_EQ(empty.code, 1);
    EXPECT_EQ(empty.err.rfind("error: Invalid guarded review response: invalid type: null", 0), 0u) << empty.err;

    FakeServer conflict;
    conflict.on("POST", kReview, FakeReply::json(409, {{"detail", "plan is stale"}}));
    const RunResult stale = resolve(conflict, {"--action", "keep-older-as-latest", "--plan-id", "p1"}, true);
    EXPECT_EQ(stale.code, 1);
    const Json failure = Json::parse(stale.out);
    // Stops the test here if detail is not text, because the conversion to a string on the next
    // line would throw.
    ASSERT_TRUE(failure["detail"].is_string()) << stale.out;
    const std::string detail = failure["detail"];
    // Only the server's own words are fixed, not the text around them. The detail is then reused
    // to check that the object and the error line carry the same message.
    EXPECT_NE(detail.find("plan is stale"), std::string::npos) << detail;
    EXPECT_EQ(failure.dump(), Json({{"success", false},
                                    {"event_id", "ev1"},
                                    {"error", "review_failed"},
                                    {"status", 409},
                                    {"detail", detail}})
                                  .dump());
    EXPECT_EQ(stale.err, "error: " + detail + "\n");

    FakeServer checked;
    checked.on("POST", kReview, FakeReply::json(200, preview_reply()));
    const RunResult apply = resolve(checked, {"--action", "keep-both-linked", "--plan-id", "p1"}, true);
    EXPECT_EQ(apply.code, 1);
    // The status is null although the server answered 200: a reply that fails the content checks
    // reports no HTTP status, unlike the 409 above.
    EXPECT_EQ(Json::parse(apply.out)["status"], nullptr);
    EXPECT_EQ(Json::parse(apply.out)["detail"], "Server returned a preview instead of the confirmed decision");
}

}  // namespace
}  // namespace tolv
