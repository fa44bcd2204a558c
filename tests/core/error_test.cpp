/*
 * Checks that an error's context reads from the outermost step down to its root cause, and that
 * paths put into messages come out as valid UTF-8.
 */
#include "core/error.h"

#include <gtest/gtest.h>

#include "core/context_messages.h"

namespace tolv {
namespace {

TEST(ErrorTest, ChainPutsOutermostFirst) {
    Error error("connection refused");
    error.context("connecting to http://127.0.0.1:14242");
    // Added last, so it opens the chain; the root cause stays the constructor's text.
    error.context("listing memories");
    EXPECT_EQ(error.chain(), "listing memories: connecting to http://127.0.0.1:14242: connection refused");
    EXPECT_EQ(error.root_cause(), "connection refused");
    EXPECT_STREQ(error.what(), error.chain().c_str());
}

TEST(ErrorTest, WithContextAddsOnlyOnFailure) {
    int made = 0;
    // The counter shows whether the context text was built: a body that succeeds must leave it at
    // 0.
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

TEST(ContextMessagesTest, TemplatesWithTheirValues) {
    // The stray 0xff and the 0xc3 lacking its second byte each become U+FFFD (ef bf bd); the
    // complete pair c3 a9 stays.
    const std::pair<std::string, std::string> cases[] = {
        {context::connecting_to("http://127.0.0.1:14242"), "connecting to http://127.0.0.1:14242"},
        {context::reading_file("onto.json"), "reading onto.json"},
        {context::reading_file("/s/\xff.json"), "reading /s/\xef\xbf\xbd.json"},
        {context::display_path("caf\xc3\xa9/\xc3"), "caf\xc3\xa9/\xef\xbf\xbd"},
    };
    for (const auto& [made, expected] : cases) {
        EXPECT_EQ(made, expected);
    }
}

}  // namespace
}  // namespace tolv
