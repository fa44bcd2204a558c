// `spaces list`, `show`, `enable` and `disable` in process against the fake server: the requests
// sent, the table and the detail lines, and the display texts built from a space.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/spaces/requests.h"
#include "commands/spaces/spaces.h"
#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::request_lines;
using test::run_against;

// Research has aliases to trim or drop (" R&D " is trimmed, "" and 7 are dropped) and a negative
// count that is printed as -1. Team A has no usage or mode, so it gets zeros and "strict". The
// last entry has an empty mode, which stays blank and does not become "strict", and hasProfile,
// which suppresses the "(observed)" mark.
const Json kRoster = Json::parse(R"({"enabled": true, "spaces": [
    {"id": "s-res", "name": "Research", "aliases": [" R&D ", "", 7, "lab"], "defaultRetrievalMode": "shared",
     "sharedSpaceIds": ["s-team"], "usage": {"memories": 12, "threads": 3, "sources": -1, "hasWorkingMemory": true}},
    {"id": "s-team", "name": "  Team A  ", "observed": true},
    {"id": "s-long", "name": "A name of thirty characters xx", "observed": true, "hasProfile": true,
     "defaultRetrievalMode": ""}
]})");

TEST(SpacesListTest, PrintsTheHeadingAndOneRowPerSpace) {
    // The family alone and the explicit verb must give the same table from the same single
    // request.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"spaces"}, {"spaces", "list"}}) {
        FakeServer server;
        server.on("GET", "/spaces", FakeReply::json(200, kRoster));
        const auto result = run_against(server, args);
        EXPECT_EQ(result.code, 0) << result.err;
        // Two cells need more than their own field. The thirty-character name is cut to 23
        // characters and three dots, 26 in all. The shared ID s-team is looked up in the same
        // roster and shown by its trimmed name, Team A.
        EXPECT_EQ(result.out,
                  "\nMemory Spaces  (enabled)\n\n"
                  "┌───────────────────────────────────────────────────────────────────────────────────────────────────┐\n"
                  "│ Name                        Aliases   Mode    Shared  Usage                                       │\n"
                  "╞═══════════════════════════════════════════════════════════════════════════════════════════════════╡\n"
                  "│ Research                    R&D, lab  shared  Team A  12 memories, 3 threads, -1 sources, WM      │\n"
                  "│ Team A                      —         strict  —       0 memories, 0 threads, 0 sources (observed) │\n"
                  "│ A name of thirty charac...  —                 —       0 memories, 0 threads, 0 sources            │\n"
                  "└───────────────────────────────────────────────────────────────────────────────────────────────────┘\n\n");
        EXPECT_EQ(request_lines(server), (std::vector<std::string>{"GET /spaces"}));
    }
}

TEST(SpacesListTest, EmptyRosterAndJson) {
    struct Case {
        const char* what;
        Json reply;
    };
    // A missing or wrongly typed spaces member is treated like an empty array and is no failure,
    // so the exit code stays 0 in each case.
    for (const auto& c : {Case{"empty array", {{"enabled", true}, {"spaces", Json::array()}}},
                          Case{"no spaces key", Json::object()}, Case{"spaces not an array", {{"spaces", 1}}}}) {
        FakeServer server;
        server.on("GET", "/spaces", FakeReply::json(200, c.reply));
        const auto result = run_against(server, {"spaces", "list"});
        EXPECT_EQ(result.out, "No spaces found.\n") << c.what;
        EXPECT_EQ(result.code, 0) << c.what;
    }
    FakeServer server;
    // The innermost braces are a key and its value, the next pair makes an object of them, and the
    // pair around that an array of one. Dropping a level would change the shape of the reply.
    server.on("GET", "/spaces", FakeReply::json(200, {{"spaces", {{{"id", "x"}}}}}));
    const auto text = run_against(server, {"spaces"});
    // The heading up to its blank line is 28 characters long, so the table below is left out of
    // the comparison. A reply without an enabled member reads as disabled.
    EXPECT_EQ(text.out.substr(0, 28), "\nMemory Spaces  (disabled)\n\n");
    const auto json = run_against(server, {"--json", "spaces"});
    // With --json the reply is passed on as it came: the missing enabled member is not filled in.
    EXPECT_EQ(Json::parse(json.out), Json({{"spaces", {{{"id", "x"}}}}}));
}

TEST(SpacesShowTest, PrintsTheProfileWithSharedSpacesNamedByTheRoster) {
    // The shared IDs cover each way an entry is shown: s-team by its roster name, s-gone by its ID
    // because the roster lacks it, " padded " and "" in quotes so that their blanks can be seen,
    // and 5 dropped because it is no string.
    const Json space = Json::parse(R"({"id": "abc", "name": "Research", "defaultRetrievalMode": "all",
        "usage": {"memories": 1, "threads": 2, "sources": 3}, "description": "  ",
        "aliases": [" R&D ", " "], "sharedSpaceIds": ["s-team", "s-gone", " padded ", "", 5],
        "observed": true, "instructions": "\n  Be brief.\n  Cite sources.\n\n"})");
    FakeServer server;
    server.on("GET", "/capabilities", FakeReply::json(200, {{"service", "tolv-server"}}));
    server.on("GET", "/spaces/abc", FakeReply::json(200, space));
    server.on("GET", "/spaces", FakeReply::json(200, kRoster));
    const auto result = run_against(server, {"spaces", "show", "--space-id", "abc"});
    EXPECT_EQ(result.code, 0) << result.err;
    // The description of two blanks is printed as it is, after the label and its space. The rules
    // are trimmed as one text and not line by line, so the first line loses its indent and "  Cite
    // sources." keeps its own. The note about discovered spaces appears because observed is true
    // and hasProfile is absent.
    EXPECT_EQ(result.out,
              "\nResearch\n"
              "Retrieval: all\n"
              "Usage: 1 memories, 2 threads, 3 sources\n"
              "Description:   \n"
              "Also resolves from: R&D\n"
              "Shared with: Team A, s-gone, \" padded \", \"\"\n"
              "This space was discovered from stored records and does not have an explicit profile yet.\n"
              "\nRules\nBe brief.\n  Cite sources.\n\n");
    // The roster is asked for last, and only to turn shared IDs into names; the space itself was
    // given by ID.
    EXPECT_EQ(request_lines(server),
              (std::vector<std::string>{"GET /capabilities", "GET /spaces/abc", "GET /spaces"}));
}

TEST(SpacesShowTest, SparseProfileFallsBackLineByLine) {
    // A missing name falls back to the ID, but an empty name is kept and leaves a blank heading.
    // Shared IDs that are all unusable print a dash, while an empty array prints no line.
    // hasProfile suppresses the discovered note, and blank instructions drop the Rules block.
    const std::vector<std::pair<Json, std::string>> cases = {
        {{{"id", "abc"}, {"sharedSpaceIds", {1, 2}}, {"instructions", " \n "}, {"hasProfile", true}, {"observed", true}},
         "\nabc\nRetrieval: strict\nUsage: 0 memories, 0 threads, 0 sources\nShared with: —\n\n"},
        {{{"name", ""}, {"id", "abc"}, {"sharedSpaceIds", Json::array()}, {"description", ""}},
         "\n\nRetrieval: strict\nUsage: 0 memories, 0 threads, 0 sources\n\n"},
    };
    for (const auto& [space, text] : cases) {
        FakeServer server;
        server.on("GET", "/capabilities", FakeReply::json(200, Json::object()));
        server.on("GET", "/spaces/abc", FakeReply::json(200, space));
        server.on("GET", "/spaces", FakeReply::json(200, kRoster));
        const auto result = run_against(server, {"spaces", "show", "--space-id", "abc"});
        EXPECT_EQ(result.out, text) << space.dump();
    }
}

TEST(SpacesShowTest, HostedServerSegmentAndJsonWithoutRoster) {
    FakeServer server;
    server.on("GET", "/capabilities", FakeReply::json(200, {{"service", "tolv-cloud-server"}}));
    // For this service name the path segment is not the plain ID but a percent-encoded JSON object
    // that holds it.
    const std::string path = "/spaces/%7B%22kind%22%3A%22id%22%2C%22value%22%3A%22abc%22%7D";
    const Json space = {{"id", "abc"}, {"name", "Research"}, {"extra", {1, 2}}};
    server.on("GET", path, FakeReply::json(200, space));
    // With --json no names are needed, so the roster is never asked for, and members the command
    // does not know, such as extra, come through.
    const auto result = run_against(server, {"--json", "spaces", "show", "--space-id", "abc"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(Json::parse(result.out), space);
    EXPECT_EQ(request_lines(server), (std::vector<std::string>{"GET /capabilities", "GET " + path}));
}

TEST(SpacesShowTest, ANameIsResolvedInTheRosterFirst) {
    FakeServer server;
    server.on("GET", "/spaces", FakeReply::json(200, kRoster));
    // The service name is compared with its case: this spelling does not select the hosted form,
    // so the path below is the plain /spaces/s-team.
    server.on("GET", "/capabilities", FakeReply::json(200, {{"service", "Tolv-Cloud-Server"}}));
    server.on("GET", "/spaces/s-team", FakeReply::json(200, {{"id", "s-team"}}));
    const auto result = run_against(server, {"--json", "spaces", "show", "team a"});
    EXPECT_EQ(result.code, 0) << result.err;
    // The name has to become an ID before a path can be built, so the roster comes ahead of the
    // capabilities.
    EXPECT_EQ(request_lines(server),
              (std::vector<std::string>{"GET /spaces", "GET /capabilities", "GET /spaces/s-team"}));
}

TEST(SpacesShowTest, FailuresEndTheCommandBeforeTheSpaceIsAskedFor) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string err;
        int code;
        std::size_t requests;
    };
    // Exit code 2 marks a wrong command line and 1 a command that failed while running. The blank
    // reference is in the second group although it too ends before a request is sent.
    const std::vector<Case> cases = {
        {"no reference", {"spaces", "show"}, "", 2, 0},
        {"both", {"spaces", "show", "A", "--space-id", "s"}, "", 2, 0},
        {"blank reference",
         {"spaces", "show", " "},
         "error: --space requires a nonblank name or alias; use --space-id '' for the exact empty Space ID\n",
         1,
         0},
        {"capabilities fail", {"spaces", "show", "--space-id", "abc"}, "error: /capabilities returned 500: down\n", 1, 1},
    };
    for (const auto& c : cases) {
        FakeServer server;
        // The cases that end before a request leave the capabilities reply unused.
        server.allow_unused_replies();
        server.on("GET", "/capabilities", FakeReply::text(500, "down"));
        const auto result = run_against(server, c.args);
        EXPECT_EQ(result.code, c.code) << c.what;
        // An empty err in a case means the message is not compared, not that stderr must be empty.
        if (!c.err.empty()) {
            EXPECT_EQ(result.err, c.err) << c.what;
        }
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(server.requests().size(), c.requests) << c.what;
    }
}

TEST(SpacesSwitchTest, PostsTheStateAndReportsWhatTheServerAnswered) {
    struct Case {
        std::vector<std::string> args;
        Json reply;
        bool sent;
        std::string out;
    };
    // The line reports the enabled member of the reply and not the verb: `disable` answered with
    // true prints "enabled", and a reply without the member prints "disabled". With --json the
    // reply is printed whole, indented by two.
    const std::vector<Case> cases = {
        {{"spaces", "enable"}, {{"enabled", true}}, true, "Memory spaces updated: enabled\n"},
        {{"spaces", "enable"}, Json::object(), true, "Memory spaces updated: disabled\n"},
        {{"spaces", "disable"}, {{"enabled", true}}, false, "Memory spaces updated: enabled\n"},
        {{"--json", "spaces", "disable"}, {{"enabled", false}, {"n", 1}}, false,
         "{\n  \"enabled\": false,\n  \"n\": 1\n}\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("POST", "/spaces/config", FakeReply::json(200, c.reply));
        const auto result = run_against(server, c.args);
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
        // Exactly one request is expected, so the switch is posted without reading the current
        // state first.
        const auto request = server.only_request();
        EXPECT_EQ(request.target, "/spaces/config");
        EXPECT_EQ(request.body, c.sent ? R"({"enabled":true})" : R"({"enabled":false})");
    }
    FakeServer server;
    server.on("POST", "/spaces/config", FakeReply::json(409, {{"detail", "Extra spaces remain"}}));
    const auto refused = run_against(server, {"spaces", "disable"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "error: /spaces/config returned 409: Extra spaces remain\n");
}

TEST(SpacesDisplayTextTest, SharedSpacesAgainstTheRoster) {
    // The ID "a" appears twice, and the later name wins. A blank or missing name falls back to the
    // ID, as for b and c. The entry without an ID is found under the empty ID, so "" is shown as
    // "Nameless id".
    const Json roster = Json::parse(R"({"spaces": [
        {"id": "a", "name": "First"}, {"id": "a", "name": " Second "}, {"id": "b", "name": "  "},
        {"name": "Nameless id"}, {"id": "c"}]})");
    struct Case {
        Json shared;
        std::string text;
    };
    // An ID missing from the roster is quoted when it has a blank at its edge, as " a" does. A tab
    // inside (x\ty) does not cause quoting, and an ID that itself contains quotes is printed
    // without escapes. Entries that are not strings are dropped, and if none remain a dash is
    // shown.
    const std::vector<Case> cases = {
        {{"a", "b", "c", "", "d", "x\ty"}, "Second, b, c, Nameless id, d, x\ty"},
        {{" a", "\"q\""}, R"(" a", "q")"},
        {{1, nullptr}, "—"},
        {nullptr, "—"},
    };
    for (const auto& c : cases) {
        const Json space = {{"sharedSpaceIds", c.shared}};
        EXPECT_EQ(format_shared_spaces(space, roster), c.text) << c.shared.dump();
    }
    EXPECT_EQ(format_shared_spaces({{"sharedSpaceIds", {" "}}}, Json::object()), "\" \"");
    // Counts must be integers and the flag must be a real true: 1.5 and "2" both read as 0, and
    // hasWorkingMemory 1 adds no WM.
    EXPECT_EQ(format_space_usage({{"usage", {{"memories", 1.5}, {"threads", "2"}, {"hasWorkingMemory", 1}}}}),
              "0 memories, 0 threads, 0 sources");
    EXPECT_EQ(format_space_aliases({{"aliases", {"  ", 3}}}), "—");
}

}  // namespace
}  // namespace tolv
