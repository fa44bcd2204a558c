// `communities` list, show and detect in process against the fake server, and once through the
// built program.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_server/run_against.h"
#include "support/run_line.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

// The four entries cover the fallbacks of a row: a missing name, a count that is no whole number,
// a description in place of a missing summary, and a missing id.
TEST(CommunitiesListTest, PrintsHeadingNamesSummariesAndIds) {
    // The two-byte é is the 120th character. A cut counted in bytes would fall inside it, and a
    // cut counted in characters keeps it and drops the "b".
    const std::string long_summary = std::string(119, 'a') + "\u00e9b";  // 121 characters
    // Exactly at the limit, so it is printed whole and without the three dots.
    const std::string exact = std::string(119, 'c') + "\u00e9";            // 120 characters
    FakeServer server;
    server.on("GET", "/communities", FakeReply::json(200, {{"communities", Json::array({
        {{"name", "Rust"}, {"member_count", 4}, {"summary", long_summary}, {"id", "c1"}},
        {{"member_count", 2.5}, {"description", "from description"}, {"id", "c2"}},
        {{"name", "Null"}, {"member_count", 1}, {"summary", nullptr}, {"description", "hidden"}, {"id", "c3"}},
        {{"name", "Exact"}, {"member_count", 3}, {"summary", exact}},
    })}}));
    const auto run = test::run_against(server, {"communities"});
    // The count 2.5 is shown as 0. A summary that is null still counts as given, so the
    // description "hidden" does not replace it and the row has no text line. A missing id leaves
    // its label with nothing after it.
    EXPECT_EQ(run.out,
              "\nKdiredava Communities  (4 found)\n\n"
              "  Rust  (4 entities)\n"
              "    " + std::string(119, 'a') + "\u00e9...\n"
              "    id: c1\n\n"
              "  Unnamed  (0 entities)\n"
              "    from description\n"
              "    id: c2\n\n"
              "  Null  (1 entities)\n"
              "    id: c3\n\n"
              "  Exact  (3 entities)\n"
              "    " + exact + "\n"
              "    id: \n\n");
    EXPECT_EQ(run.code, 0);
    // Without -n the list asks for 20 entries.
    EXPECT_EQ(server.only_request().raw_query, "limit=20");
}

// A reply without the "communities" member is treated like an empty list.
TEST(CommunitiesListTest, EmptyListAndTheLimitOfTheFamily) {
    FakeServer server;
    server.on("GET", "/communities", FakeReply::json(200, Json::object()));
    // The short name "c" stands for the family, and -n is given before the verb `list`, yet it
    // must still reach the request.
    const auto run = test::run_against(server, {"c", "-n", "5", "list"});
    EXPECT_EQ(run.out, "\nNo communities detected yet.\nRun community detection to discover kdiredava themes.\n\n");
    EXPECT_EQ(server.only_request().raw_query, "limit=5");
}

TEST(CommunitiesShowTest, PrintsSummaryFifteenEntitiesAndSamples) {
    Json entities = Json::array();
    // Five entities more than the table shows, with counts that tell the rows apart.
    for (int i = 1; i <= 20; ++i) {
        entities.push_back({{"name", "E" + std::to_string(i)}, {"entity_type", "person"}, {"memory_count", i}});
    }
    // The second entity loses its fields, to test the placeholders: "?" for the name, nothing for
    // the type and 0 for the count.
    entities[1] = Json::object();
    FakeServer server;
    // The slash in the id is sent as %2F. Unescaped it would split the id into two path segments
    // and the request would miss this route.
    server.on("GET", "/communities/a%2Fb", FakeReply::json(200, {
        {"community", {{"name", "Topic"}, {"member_count", 20}, {"summary", "Line one\nline two"},
                       {"description", "unused"}}},
        {"entities", entities},
        {"sample_memories", Json::array({{{"unit_type", "note"}, {"content_preview", std::string(101, 'p')}},
                                         {{"title", "T"}, {"content_preview", ""}}})},
    }));
    const auto run = test::run_against(server, {"communities", "show", "a/b"});
    std::string rows;
    for (int i = 1; i <= 15; ++i) {
        if (i == 2) {
            // The 15 blanks after "?" are the remaining 7 of the 8-wide name column and the 8 of
            // the empty type column. The count column is 8 wide as well, "0" and 7 blanks.
            rows += "\u2502 ?" + std::string(15, ' ') + "0" + std::string(7, ' ') + " \u2502\n";
            continue;
        }
        const std::string name = "E" + std::to_string(i);
        const std::string count = std::to_string(i);
        rows += "\u2502 " + name + std::string(8 - name.size(), ' ') + "person  " + count +
                std::string(8 - count.size(), ' ') + " \u2502\n";
    }
    // Up to the top left corner of the table. The summary keeps its own line break, and the
    // description is not used because there is a summary.
    EXPECT_EQ(run.out.substr(0, run.out.find("\u250c")), "\nTopic\n  20 entities\n\nLine one\nline two\n\n");
    // The rows are searched for as one block, so their order and the absence of anything between
    // them are checked too.
    EXPECT_NE(run.out.find(rows), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("E16"), std::string::npos);
    // Starts at the last bottom right corner, the end of the table. The preview of 101 characters
    // is cut to 100 and three dots. The second sample has no unit type, which leaves two blanks
    // after its title, and its empty preview gets no line.
    const std::string tail = run.out.substr(run.out.rfind("\u2518"));
    EXPECT_EQ(tail, "\u2518\n\nSample Memories\n  Untitled  note\n    " + std::string(100, 'p') +
                        "...\n  T  \n\n");
}

// Neither the table nor the heading of the samples appears when the reply leaves those members
// out.
TEST(CommunitiesShowTest, NoEntitiesNoSamplesNoSummary) {
    FakeServer server;
    server.on("GET", "/communities/c1", FakeReply::json(200, {{"community", {{"summary", ""}}}}));
    EXPECT_EQ(test::run_against(server, {"communities", "show", "c1"}).out, "\nUnnamed\n  0 entities\n\n\n");
}

TEST(CommunitiesShowTest, BlankIdIsRefusedBeforeAnyRequest) {
    // An id of blanks alone is refused like an empty one. Sent on, an empty id would leave no name
    // after "/communities/".
    for (const char* id : {"", " \t"}) {
        FakeServer server;
        const auto run = test::run_against(server, {"communities", "show", id});
        EXPECT_EQ(run.err, "Invalid Input: No community ID provided\n");
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(server.requests().empty());
    }
    // With --json the same refusal moves from stderr to stdout as an object, and the exit code
    // stays 1.
    FakeServer server;
    const auto json = test::run_against(server, {"--json", "communities", "show", ""});
    EXPECT_EQ(Json::parse(json.out), Json({{"error", "invalid_input"}, {"message", "No community ID provided"}}));
    EXPECT_EQ(json.code, 1);
}

TEST(CommunitiesDetectTest, PostsTheResolutionInThePath) {
    struct Case {
        std::vector<std::string> args;
        std::string query;
    };
    // The number is written in its plain shortest form: the default as 1 without decimals, and 1e3
    // as 1000.
    for (const Case& c : std::vector<Case>{{{}, "resolution=1&generate_ai_summary=true"},
                                           {{"--resolution", "1.5"}, "resolution=1.5&generate_ai_summary=true"},
                                           {{"--resolution", "0.1"}, "resolution=0.1&generate_ai_summary=true"},
                                           {{"--resolution", "1e3"}, "resolution=1000&generate_ai_summary=true"}}) {
        // A new server for each case, because only_request is about a single request.
        FakeServer server;
        server.on("POST", "/agent/trigger/community-detection", FakeReply::json(200, {{"message", "queued"}}));
        std::vector<std::string> args = {"communities", "detect"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = test::run_against(server, args);
        EXPECT_EQ(run.out, "ok Community detection triggered\n  queued\n");
        EXPECT_EQ(server.only_request().raw_query, c.query);
        // The parameters travel in the query alone, and the body is an empty object.
        EXPECT_EQ(server.only_request().body, "{}");
    }
}

TEST(CommunitiesDetectTest, ReplyWithoutMessageAndNonFiniteResolution) {
    FakeServer server;
    server.on("POST", "/agent/trigger/community-detection", FakeReply::json(200, Json::object()));
    // Without a message in the reply the indented second line is left out.
    EXPECT_EQ(test::run_against(server, {"communities", "detect"}).out, "ok Community detection triggered\n");
    // The value is joined with "=" so that "-inf" cannot be taken for an option. The grammar lets
    // these words through as numbers; the command refuses them itself, hence exit code 1 and not
    // 2.
    for (const char* value : {"--resolution=nan", "--resolution=inf", "--resolution=-inf"}) {
        FakeServer untouched;
        const auto run = test::run_against(untouched, {"communities", "detect", value});
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, "error: --resolution must be a finite number\n");
        EXPECT_TRUE(untouched.requests().empty());
    }
}

TEST(CommunitiesProcessTest, JsonPrintsTheReplyUnchanged) {
    FakeServer server;
    server.on("GET", "/communities", FakeReply::json(200, {{"communities", Json::array()}, {"extra", 1}}));
    const auto run = test::run_against_process(server, {"--json", "communities"});
    EXPECT_EQ(run.code, 0);
    // The unknown member "extra" must come through, which shows that the reply is passed on whole.
    // Both sides are compared as JSON, so the layout plays no part.
    EXPECT_EQ(Json::parse(run.out), Json({{"communities", Json::array()}, {"extra", 1}}));
}

}  // namespace
}  // namespace tolv
