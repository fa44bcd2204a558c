// The curator's queue in process: `ontology proposals`, `accept`, `dismiss` and `curator`, their
// requests, texts and defaults, and the timeout of each request.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_server/recorded_transport.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

// Counts copies, not bytes: 61 copies of a two-byte character make 122 bytes. A count of zero or
// less gives an empty string.
std::string repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

TEST(OntologyProposalsTest, TableOfTheQueue) {
    // RETYPES adds up the whole-number entityCount values: p1 has 3 + 4 with 1.5 left out, giving
    // 7, while p3 has 2 - 5 = -3, and a sum that is not positive shows as a dash. A kind without
    // its own wording, such as split_type, repeats its name under CHANGE; the match is
    // case-sensitive, so Add_Type falls there too. A kind that is not a string (p7) and a missing
    // id leave blank cells.
    Json reply = Json::parse(R"({"proposals": [
      {"id": "p1", "kind": "add_type", "typeKey": "lab",
       "impliedRetypes": [{"entityCount": 3}, {"entityCount": 4}, {"entityCount": 1.5}]},
      {"id": "p2", "kind": "add_alias", "targetKey": "person", "impliedRetypes": []},
      {"id": "p3", "kind": "merge_type", "typeKey": "company", "targetKey": "org",
       "impliedRetypes": [{"entityCount": 2}, {"entityCount": -5}]},
      {"id": "p4", "kind": "deprecate_type", "typeKey": "city", "targetKey": "place"},
      {"id": "p5", "kind": "deprecate_type", "typeKey": "city"},
      {"id": "p6", "kind": "split_type", "typeKey": "x"},
      {"id": "p7", "kind": 3},
      {"kind": "Add_Type", "typeKey": "y"}
    ], "decided": [1, 2]})");
    // Sixty characters still fit in full; p4 sits exactly on that limit.
    reply["proposals"][3]["rationale"] = repeat("a", 60);
    // One character over the limit: the cell keeps 57 characters and adds three dots, which makes
    // 60 again.
    reply["proposals"][4]["rationale"] = repeat("b", 61);
    // The same length in two-byte characters. The cut must count characters, not bytes, so p6
    // keeps 57 of them just as p5 does.
    reply["proposals"][5]["rationale"] = repeat("\u00E9", 61);
    FakeServer server;
    server.on("GET", "/settings/ontology/proposals", FakeReply::json(200, reply));
    const auto run = test::run_against(server, {"ontology", "proposals"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "┌────────────────────────────────────────────────────────────────────────────────────────────────────────────────────┐\n"
              "│ ID  KIND            CHANGE                RETYPES     RATIONALE                                                    │\n"
              "╞════════════════════════════════════════════════════════════════════════════════════════════════════════════════════╡\n"
              "│ p1  add_type        + lab                 7 entities                                                               │\n"
              "│ p2  add_alias       person +=             -                                                                        │\n"
              "│ p3  merge_type      company -> org        -                                                                        │\n"
              "│ p4  deprecate_type  retire city -> place  -           aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa │\n"
              "│ p5  deprecate_type  retire city           -           bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb... │\n"
              "│ p6  split_type      split_type            -           ééééééééééééééééééééééééééééééééééééééééééééééééééééééééé... │\n"
              "│ p7                                        -                                                                        │\n"
              "│     Add_Type        Add_Type              -                                                                        │\n"
              "└────────────────────────────────────────────────────────────────────────────────────────────────────────────────────┘\n"
              "Accept: tolv ontology accept <id> · Dismiss: tolv ontology dismiss <id>\n"
              "(2 decided)\n");
    EXPECT_EQ(server.only_request().target, "/settings/ontology/proposals");
}

TEST(OntologyProposalsTest, EmptyQueue) {
    const std::string hint =
        "No open proposals.\n"
        "Queue a review of your graph's type drift with: tolv ontology curator\n";
    // Decided entries are counted, not read, so two empty objects give (2 decided). An object
    // where a list belongs counts as an empty list, and a reply that is itself an array is taken
    // as having neither field; in both cases the decided line is left out.
    const std::pair<Json, std::string> cases[] = {
        {Json::parse(R"({"proposals": [], "decided": [{}, {}]})"), hint + "(2 decided)\n"},
        {Json::parse(R"({"proposals": {}, "decided": {}})"), hint},
        {Json::array(), hint},
    };
    for (const auto& [reply, expected] : cases) {
        FakeServer server;
        server.on("GET", "/settings/ontology/proposals", FakeReply::json(200, reply));
        const auto run = test::run_against(server, {"ontology", "proposals"});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, expected) << reply.dump();
    }
}

TEST(OntologyAcceptTest, PostsAnEmptyObjectAndNamesTheRetypesLeft) {
    FakeServer server;
    // The slash in the ID must travel as %2F, or it would split the ID over two path segments. Of
    // the five retypes, those with the counts 0, -1 and the string "9" give no advice; those with
    // 5 and 2 do.
    server.on("POST", "/settings/ontology/proposals/a%2Fb/accept", FakeReply::json(200, Json::parse(R"({
      "proposal": {"kind": "merge_type", "typeKey": "company", "targetKey": "org"},
      "ontology": {"effective": {"revision": 8}},
      "impliedRetypes": [
        {"fromType": "x", "toType": "y", "entityCount": 0},
        {"fromType": "company", "toType": "org", "entityCount": 5},
        {"fromType": "big co", "toType": "it's", "entityCount": 2},
        {"fromType": "z", "toType": "y", "entityCount": -1},
        {"fromType": "z", "toType": "y", "entityCount": "9"}
      ]})")));
    const auto run = test::run_against(server, {"ontology", "accept", "a/b"});
    ASSERT_EQ(run.code, 0) << run.err;
    // Types are quoted for a POSIX shell where needed: company stays bare, big co is quoted for
    // its space, and the apostrophe in it's closes the quotes, adds an escaped apostrophe and
    // opens them again.
    EXPECT_EQ(run.out,
              "Accepted a/b (company -> org).\n"
              "Ontology revision is now 8.\n"
              "\n"
              "5 entities are still stored as company. Move them with:\n"
              "  tolv ontology retype --from company --to org --apply\n"
              "2 entities are still stored as big co. Move them with:\n"
              "  tolv ontology retype --from 'big co' --to 'it'\\''s' --apply\n");
    const auto request = server.only_request();
    // The path says everything, yet the request still carries an empty JSON object as its body.
    EXPECT_EQ(request.body, "{}");
}

TEST(OntologyAcceptTest, RepliesOfOtherShapes) {
    // The revision has to be an integer: 7.0 is parsed as a floating-point number and drops the
    // line, while -2 is printed as it is. With no proposal the parentheses stay empty, and an
    // add_alias without typeKey ends after its += and a space.
    const std::pair<Json, std::string> cases[] = {
        {Json::object(), "Accepted p 1 ().\n"},
        {Json::parse(R"({"ontology": {"effective": {"revision": 7.0}}, "impliedRetypes": [{"entityCount": 0}]})"),
         "Accepted p 1 ().\n"},
        {Json::parse(R"({"proposal": {"kind": "add_alias", "targetKey": "person"},
                         "ontology": {"effective": {"revision": -2}}})"),
         "Accepted p 1 (person += ).\nOntology revision is now -2.\n"},
    };
    for (const auto& [reply, expected] : cases) {
        FakeServer server;
        // The space is encoded in the path, while the message repeats the ID as typed.
        server.on("POST", "/settings/ontology/proposals/p%201/accept", FakeReply::json(200, reply));
        const auto run = test::run_against(server, {"ontology", "accept", "p 1"});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, expected) << reply.dump();
    }
}

TEST(OntologyDismissAndCuratorTest, OneRequestAndOneLine) {
    struct Case {
        std::vector<std::string> args;
        std::string path;
        std::string out;
    };
    // The ID .. is sent as %2E%2E, because a bare .. segment can be resolved as the parent path.
    // In the output, the three dots are the two of the ID and the full stop of the sentence.
    const Case cases[] = {
        {{"ontology", "dismiss", ".."}, "/settings/ontology/proposals/%2E%2E/dismiss",
         "Dismissed ... This proposal will not resurface.\n"},
        {{"ontology", "curator"}, "/agent/trigger/ontology-curator",
         "Curator queued: proposals will appear in `tolv ontology proposals` when the review finds enough "
         "evidence.\n"},
    };
    for (const auto& c : cases) {
        for (const bool json : {false, true}) {
            FakeServer server;
            server.on("POST", c.path, FakeReply::json(200, {{"ok", true}, {"queued", 1}}));
            std::vector<std::string> args = c.args;
            if (json) {
                args.insert(args.begin(), "--json");
            }
            const auto run = test::run_against(server, args);
            ASSERT_EQ(run.code, 0) << run.err;
            EXPECT_EQ(run.out, json ? "{\n  \"ok\": true,\n  \"queued\": 1\n}\n" : c.out);
            EXPECT_EQ(server.only_request().body, "{}");
        }
    }
}

TEST(OntologyProposalsTest, JsonPrintsEachReplyUnchanged) {
    // Extra fields such as zeta must come through too, so the output cannot be rebuilt from the
    // fields that the table uses.
    const Json reply = Json::parse(R"({"proposals": [{"id": "p1", "kind": "add_type"}], "zeta": 1, "alpha": 2})");
    FakeServer server;
    server.on("GET", "/settings/ontology/proposals", FakeReply::json(200, reply));
    server.on("POST", "/settings/ontology/proposals/p1/accept", FakeReply::json(200, reply));
    for (const auto& args : std::vector<std::vector<std::string>>{{"--json", "ontology", "proposals"},
                                                                   {"--json", "ontology", "accept", "p1"}}) {
        const auto run = test::run_against(server, args);
        ASSERT_EQ(run.code, 0) << run.err;
        // Parsing before dumping leaves indentation out of the comparison.
        EXPECT_EQ(Json::parse(run.out).dump(), reply.dump());
    }
}

TEST(OntologyProposalsTest, BlankIdsAndFailedRequests) {
    for (const char* verb : {"accept", "dismiss"}) {
        FakeServer server;
        // A blank ID is refused before a request goes out, with the reason on stderr and nothing
        // on stdout.
        const auto run = test::run_against(server, {"ontology", verb, " "});
        EXPECT_EQ(run.err, "Invalid Input: No proposal ID provided\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(server.requests().empty());
    }
    FakeServer server;
    // The server's detail has to reach stderr; the test searches for that part alone, so the
    // wording around it may change.
    server.on("POST", "/settings/ontology/proposals/gone/accept", FakeReply::json(404, {{"detail", "no such"}}));
    const auto run = test::run_against(server, {"ontology", "accept", "gone"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("no such"), std::string::npos) << run.err;
}

TEST(OntologyRequestsTest, EachRequestCarriesItsOwnTimeout) {
    // The apply case reads this file, so it has to exist before the cases run.
    const std::string file = test::make_temp_dir() + "/p.json";
    test::write_file(file, "{}");
    struct Case {
        std::vector<std::string> args;
        std::vector<unsigned> timeouts;
    };
    // Timeouts are in seconds, in the order of the requests. Retype with --apply sends two: the
    // preview with 120, then the apply with 300.
    const Case cases[] = {
        {{"ontology"}, {30}},
        {{"ontology", "apply", "--file", file}, {60}},
        {{"ontology", "proposals"}, {30}},
        {{"ontology", "accept", "p"}, {60}},
        {{"ontology", "dismiss", "p"}, {30}},
        {{"ontology", "curator"}, {30}},
        {{"ontology", "retype", "--from", "a", "--to", "b", "--apply"}, {120, 300}},
    };
    for (const auto& c : cases) {
        auto transport = std::make_shared<test::RecordedTransport>();
        // Its fields matter to retype: without canApply true and a string planId the command would
        // end after the preview, and the second timeout would not be recorded.
        transport->reply(200, R"({"canApply": true, "planId": "p"})");
        // Used by retype alone; the other cases send a single request.
        transport->reply(200, "{}");
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "--json");
        const auto run =
            test::run_line(args, {.env = {{"TOLV_API_URL", "http://127.0.0.1:14242"}}, .transport = transport});
        ASSERT_EQ(run.code, 0) << run.err;
        // Comparing the full list also fixes the number of requests, so an extra or missing one
        // fails as well as a wrong timeout.
        std::vector<unsigned> timeouts;
        for (const auto& request : transport->requests()) {
            timeouts.push_back(request.timeout_seconds);
        }
        EXPECT_EQ(timeouts, c.timeouts) << c.args.back();
    }
}

}  // namespace
}  // namespace tolv
