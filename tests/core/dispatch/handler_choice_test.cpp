// Which handler the dispatcher runs for a command path, defaults of the families that have one
// included. Until a handler is built, its command fails naming the command that runs: the path as
// typed, or the default verb a family runs without one.
#include <gtest/gtest.h>

#include "support/not_built.h"

namespace tolv {
namespace {

TEST(DispatchHandlerChoiceTest, EachPathReachesItsHandler) {
    test::expect_not_built({
        {{"threads", "capture", "--from", "codex", "--session-id", "s1"}, "threads capture"},
    });
}

}  // namespace
}  // namespace tolv
