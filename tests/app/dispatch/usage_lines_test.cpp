// The messages the dispatcher prints itself: three usage lines that fail and the skills verb line
// that succeeds. The run's client is built first, but none of them sends a request.
#include <gtest/gtest.h>

#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeServer;

struct UsageCase {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int code;
};

TEST(DispatchUsageLinesTest, PrintedExactlyWithoutARequest) {
    const UsageCase cases[] = {
        {{"wiki"}, "", "usage: tolv wiki <page|export|topics>\n", 1},
        {{"w", "--json"}, "", "usage: tolv wiki <page|export|topics>\n", 1},
        {{"graph"}, "", "usage: tolv graph <expand|evolves>\n", 1},
        {{"m", "link"}, "", "Missing Subcommand: Use: tolv m link add|list|update|delete\n", 1},
        {{"skills"},
         "tolv skills verbs: list, match, show, eval, eval-case, import, create, enroll, activate, deactivate, "
         "archive, dismiss, sharpen, refine, apply, edit, outcome, hosts, connect, sync, disconnect\n",
         "",
         0},
    };
    for (const auto& c : cases) {
        FakeServer server;
        const auto result = test::run_against(server, c.args);
        EXPECT_EQ(result.out, c.out) << c.args.front();
        EXPECT_EQ(result.err, c.err) << c.args.front();
        EXPECT_EQ(result.code, c.code) << c.args.front();
        EXPECT_TRUE(server.requests().empty()) << c.args.front();
    }
}

}  // namespace
}  // namespace tolv
