#include "core/error.h"

#include <gtest/gtest.h>

namespace tolv {
namespace {

TEST(ErrorTest, ChainPutsOutermostFirst) {
    Error error("connection refused");
    error.context("connecting to http://127.0.0.1:14242");
    error.context("listing memories");
    EXPECT_EQ(error.chain(), "listing memories: connecting to http://127.0.0.1:14242: connection refused");
    EXPECT_EQ(error.root_cause(), "connection refused");
    EXPECT_STREQ(error.what(), error.chain().c_str());
}

TEST(ErrorTest, WithContextAddsOnlyOnFailure) {
    int made = 0;
    auto ok = with_context([&] { ++made; return std::string("ctx"); }, [] { return 7; });
    EXPECT_EQ(ok, 7);
    EXPECT_EQ(made, 0);
    try {
        with_context([] { return std::string("reading config"); }, []() -> int { throw Error("bad"); });
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "reading config: bad");
    }
}

}  // namespace
}  // namespace tolv
