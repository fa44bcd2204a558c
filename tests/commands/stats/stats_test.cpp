// `stats` against the fake memory server: the five counts, typed strictly, as text and as JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

// Takes exactly five strings in the printed order: memories, threads, entities, labels,
// communities. They are indexed without a check, so a shorter vector would read past its end.
std::string report(const std::vector<std::string>& numbers) {
    return "\nDatabase Statistics\n  memories    " + numbers[0] + "\n  threads     " + numbers[1] +
           "\n  entities    " + numbers[2] + "\n  labels      " + numbers[3] + "\n  communities " + numbers[4] +
           "\n\n";
}

TEST(StatsTest, OnlyIntegersCountAndTheFirstKeyWins) {
    struct Case {
        std::string body;
        std::vector<std::string> numbers;
        std::string json;
    };
    // In the first row the string "5" is passed over, so memories comes from the second key, 9;
    // the float 4.0 and the key communities count for nothing and give 0. The second row has two
    // integers for memories, and memory_count wins with 5. The third holds the largest signed
    // 64-bit value, while one more than that gives 0. An empty body or an array gives five zeros
    // with exit code 0.
    const Case cases[] = {
        {R"({"memory_count":"5","memories":9,"thread_count":4.0,"entity_count":2,"label_count":-1,"communities":7})",
         {"9", "0", "2", "-1", "0"},
         R"({"memories":9,"threads":0,"entities":2,"labels":-1,"communities":0})"},
        {R"({"memory_count":5,"memories":9,"threads":3,"entities":true,"labels":null,"community_count":-3})",
         {"5", "3", "0", "0", "-3"},
         R"({"memories":5,"threads":3,"entities":0,"labels":0,"communities":-3})"},
        {R"({"memory_count":9223372036854775807,"thread_count":9223372036854775808,"threads":[1]})",
         {"9223372036854775807", "0", "0", "0", "0"},
         R"({"memories":9223372036854775807,"threads":0,"entities":0,"labels":0,"communities":0})"},
        {"", {"0", "0", "0", "0", "0"}, R"({"memories":0,"threads":0,"entities":0,"labels":0,"communities":0})"},
        {"[1, 2]", {"0", "0", "0", "0", "0"}, R"({"memories":0,"threads":0,"entities":0,"labels":0,"communities":0})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        FakeServer server;
        server.on("GET", "/stats", FakeReply::text(200, c.body, "application/json"));
        auto run = test::run_against(server, {"stats"});
        EXPECT_EQ(run.out, report(c.numbers));
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.code, 0);
        run = test::run_against(server, {"stats", "--json"});
        // Parsing and dumping drops the layout but not the key order, so the members must still
        // come in the order of the text report.
        EXPECT_EQ(Json::parse(run.out).dump(), c.json);
        EXPECT_EQ(run.code, 0);
        // Covers the requests of both runs: neither output form may add a query to the target.
        for (const auto& request : server.requests()) {
            EXPECT_EQ(request.target, "/stats");
        }
    }
}

TEST(StatsTest, JsonIsTheFiveKeyObjectAlone) {
    FakeServer server;
    server.on("GET", "/stats", FakeReply::json(200, {{"memories", 9}, {"entity_count", 2}}));
    // The flag stands before the command here and after it in the table above; both places must
    // work.
    const auto run = test::run_against(server, {"--json", "stats"});
    EXPECT_EQ(run.out,
              "{\n  \"memories\": 9,\n  \"threads\": 0,\n  \"entities\": 2,\n  \"labels\": 0,\n  \"communities\": 0\n}\n");
}

TEST(StatsTest, AFailedRequestPrintsNothingButTheError) {
    FakeServer server;
    server.on("GET", "/stats", FakeReply::json(500, {{"detail", "database locked"}}));
    const auto run = test::run_against(server, {"stats"});
    EXPECT_EQ(run.out, "");
    // The server's detail text has to reach stderr, whatever wording surrounds it.
    EXPECT_NE(run.err.find("database locked"), std::string::npos) << run.err;
    EXPECT_EQ(run.code, 1);
}

// The one run of the built program: the heading is bold only on a coloured stdout, never here.
TEST(StatsProcessTest, PrintsTheReportOverTheSocket) {
    FakeServer server;
    server.on("GET", "/stats", FakeReply::json(200, {{"memory_count", 1}, {"thread_count", 2}}));
    const auto run = test::run_against_process(server, {"stats"});
    EXPECT_EQ(run.out, report({"1", "2", "0", "0", "0"}));
    EXPECT_EQ(run.code, 0);
}

}  // namespace
}  // namespace tolv
