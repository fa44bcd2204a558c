// `graph expand` and `graph evolves` in process against the fake server, and once through the built
// program.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_server/run_against.h"
#include "support/run_line.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

TEST(GraphExpandTest, GroupsEdgesByKindInOrderOfFirstAppearance) {
    FakeServer server;
    // Each line shows the end of the edge that is not m1, and the source when neither end is: e2
    // to x is listed as e2. The name is a string label, then metadata.title, then the id, so label
    // 7 falls back to e2, and zz, which is no neighbour, shows as itself. A weight of 0.8 gives
    // [80%], while 0 and the string "0.5" give no percentage. An edge without a type goes under
    // "Related", apart from the literal type "related". A relation_type that is empty adds nothing
    // after the name.
    server.on("GET", "/graph/expand/m1", FakeReply::json(200, Json::parse(R"({
        "center_node": "m1",
        "neighbors": [{"id": "e1", "label": "Alice"}, {"id": "m2", "metadata": {"title": "Old note"}},
                      {"id": "e2", "label": 7}],
        "edges": [
          {"source": "m1", "target": "e1", "edge_type": "MENTIONS", "weight": 0.8},
          {"source": "m2", "target": "m1", "weight": 0, "metadata": {"relation_type": "cites"}},
          {"source": "e2", "target": "x", "edge_type": "MENTIONS", "weight": "0.5",
           "metadata": {"relation_type": ""}},
          {"source": "m1", "target": "zz", "edge_type": "related", "weight": 1}]})")));
    const auto run = test::run_against(server, {"graph", "expand", "m1", "--depth", "2"});
    EXPECT_EQ(run.out,
              "\nGraph: m1  depth=2\n\n"
              "Mentions entity (2)\n"
              "  e1 [80%]  Alice\n"
              "  e2  e2\n"
              "\n"
              "Related (1)\n"
              "  m2  Old note \u2014 cites\n"
              "\n"
              "related (1)\n"
              "  zz [100%]  zz\n"
              "\n");
    EXPECT_EQ(run.code, 0);
    const auto& request = server.only_request();
    // The depth comes from the option, and 20 is the limit when -n is not given.
    EXPECT_EQ(request.raw_query, "depth=2&limit=20");
}

TEST(GraphExpandTest, EmptyNeighboursHideTheEdgesAndTheIdIsEncoded) {
    FakeServer server;
    // The slash is sent as %2F so that the id stays one path segment; the heading still shows it
    // as typed. The reply has an edge but no neighbours, and that alone decides for "No
    // connections found."
    server.on("GET", "/graph/expand/a%2Fb",
              FakeReply::json(200, {{"edges", Json::array({{{"source", "a/b"}, {"target", "x"}}})}}));
    const auto run = test::run_against(server, {"graph", "expand", "a/b", "-n", "5"});
    EXPECT_EQ(run.out, "\nGraph: a/b  depth=1\n\nNo connections found.\n");
    EXPECT_EQ(server.only_request().raw_query, "depth=1&limit=5");
}

TEST(GraphExpandTest, HalfwayPercentagesRoundAwayFromZero) {
    FakeServer server;
    // 0.125 is exact in binary, so times 100 it is a true half, 12.5. Rounding to even would give
    // 12; the expected values are 13 and -13.
    server.on("GET", "/graph/expand/m1", FakeReply::json(200, Json::parse(R"({
        "neighbors": [{"id": "n"}],
        "edges": [{"source": "n", "target": "m1", "edge_type": "EVOLVES", "weight": 0.125},
                  {"source": "n", "target": "m1", "edge_type": "EVOLVES", "weight": -0.125}]})")));
    EXPECT_EQ(test::run_against(server, {"graph", "expand", "m1"}).out,
              "\nGraph: m1  depth=1\n\nKdiredava evolution (2)\n  n [13%]  n\n  n [-13%]  n\n\n");
}

// Weights are the server's numbers: one far outside 0..1 is still written whole, never through a
// 64-bit integer it does not fit, and a rounded -0 shows as 0.
TEST(GraphExpandTest, WeightsOutsideTheIntegerRangeAreWrittenWhole) {
    FakeServer server;
    // 1e17 times 100 is 1e19, past the largest signed 64-bit value of about 9.2e18. The weight
    // -0.001 becomes -0.1 and rounds to minus zero, printed as 0%. Unlike a weight of exactly 0,
    // it does keep its percentage.
    server.on("GET", "/graph/expand/m1", FakeReply::json(200, Json::parse(R"({
        "neighbors": [{"id": "n"}],
        "edges": [{"source": "n", "target": "m1", "weight": 1e17},
                  {"source": "n", "target": "m1", "weight": -1e17},
                  {"source": "n", "target": "m1", "weight": -0.001}]})")));
    const auto run = test::run_against(server, {"graph", "expand", "m1"});
    EXPECT_EQ(run.out, "\nGraph: m1  depth=1\n\nRelated (3)\n"
                       "  n [10000000000000000000%]  n\n"
                       "  n [-10000000000000000000%]  n\n"
                       "  n [0%]  n\n\n");
    EXPECT_EQ(run.code, 0);
}

TEST(GraphExpandTest, BlankIdIsRefusedBeforeAnyRequest) {
    // Spaces alone count as no id. The quotes in the failure message make such an id visible.
    for (const char* id : {"", "  "}) {
        FakeServer server;
        const auto run = test::run_against(server, {"graph", "expand", id});
        EXPECT_EQ(run.err, "Invalid Input: No memory ID provided\n") << '"' << id << '"';
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(server.requests().empty());
    }
}

TEST(GraphEvolvesTest, PrintsPairsWithMarkerCaptionsAndCutTitles) {
    FakeServer server;
    // An empty title and a missing one differ: m9 has "" and prints nothing, while m4 has no title
    // member and prints "(untitled)". An empty relation becomes "related". Of the relations here
    // only "enriches" gets an explanation after it. Pairs are printed in the reply's order,
    // including those that do not mention m2.
    server.on("GET", "/agent/evolves", FakeReply::json(200, Json::parse(R"({"edges": [
        {"older_id": "m1", "older_title": "A title that runs well past the limit of 35",
         "newer_id": "m2", "newer_title": "New", "content_relation": "enriches"},
        {"older_id": "m0", "newer_id": "m9", "newer_title": "", "content_relation": "supersedes"},
        {"older_id": "m3", "older_title": "x", "newer_id": "m4", "content_relation": ""}]})")));
    const auto run = test::run_against(server, {"graph", "evolves", "m2", "-n", "5"});
    EXPECT_EQ(run.out,
              "\nEVOLVES chain for: m2\n\n"
              "  m1  A title that runs well past the li... [you]\n"
              "    \u2192 enriches  \u2014 adds depth to earlier kdiredava\n"
              "  m2  New\n"
              "\n"
              "  m0  (untitled)\n"
              "    \u2192 supersedes\n"
              "  m9  \n"
              "\n"
              "  m3  x\n"
              "    \u2192 related\n"
              "  m4  (untitled)\n"
              "\n");
    // Here the id is a query parameter, not a path segment as in expand.
    EXPECT_EQ(server.only_request().raw_query, "memory_id=m2&limit=5");
}

TEST(GraphEvolvesTest, EmptyChainAndJsonPassThrough) {
    FakeServer server;
    // One reply serves both runs below, as the last one set up for a path is given again.
    server.on("GET", "/agent/evolves", FakeReply::json(200, {{"edges", Json::array()}}));
    EXPECT_EQ(test::run_against(server, {"graph", "evolves", "m 1"}).out,
              "\nEVOLVES chain for: m 1\n\nNo EVOLVES relationships found for this memory.\n");
    const auto json = test::run_against(server, {"--json", "graph", "evolves", "m1"});
    // Under --json an empty chain is still the reply's JSON, not the sentence about finding
    // nothing.
    EXPECT_EQ(Json::parse(json.out), Json({{"edges", Json::array()}}));
}

TEST(GraphProcessTest, FailedRequestIsTheCommandsError) {
    FakeServer server;
    server.on("GET", "/graph/expand/m1", FakeReply::json(500, {{"detail", "boom"}}));
    // Run as a separate process, so the exit code and both output streams are the real ones.
    const auto run = test::run_against_process(server, {"graph", "expand", "m1"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("error:"), std::string::npos);
}

}  // namespace
}  // namespace tolv
