// Which handler the dispatcher runs for a command path: the hidden alias of a family and a verb that
// no help lists both reach their own handler, which answers with its own refusal.
#include <gtest/gtest.h>

#include "fake_server/fake_server.h"
#include "support/run_line.h"

namespace tolv {
namespace {

TEST(DispatchHandlerChoiceTest, EachPathReachesItsHandler) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"threads", "capture", "--from", "nowhere", "--session-id", "s1"},
         "error: invalid capture source 'nowhere'; expected one of: "},
        {{"t", "capture-worker", "--queue-key", "k", "--lease-token", "1-1", "--destination-id", "d"},
         "error: session capture destination changed before the worker started\n"},
    };
    for (const auto& c : cases) {
        test::FakeServer server;
        const test::RunResult run = test::run_against(server, c.args);
        EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(server.requests().empty());
    }
}

}  // namespace
}  // namespace tolv
