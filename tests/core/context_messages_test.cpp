/*
 * Pins the exact wording of the context messages and shows that with_context puts such a message
 * in front of the error thrown beneath it.
 */
#include "core/context_messages.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace tolv {
namespace {

// The last row holds a path byte that is not UTF-8: "\xff" comes out as the three bytes of U+FFFD,
// so the message stays valid text.
TEST(ContextMessagesTest, TemplatesWithTheirValues) {
    const std::pair<std::string, std::string> cases[] = {
        {context::connecting_to("http://127.0.0.1:14242"), "connecting to http://127.0.0.1:14242"},
        {context::starting_queued_capture("codex", "S1"), "starting queued codex capture for S1"},
        {context::reading_settings_backup("/tmp/b.json"), "reading settings backup from /tmp/b.json"},
        {context::writing_settings_backup("b.json"), "writing settings backup to b.json"},
        {context::parsing_file_as_json("onto.json"), "parsing onto.json as JSON"},
        {context::installing_checkpoint("/s/ab.json"), "installing checkpoint /s/ab.json"},
        {context::reading_session_checkpoint("/s/\xff.json"), "reading session checkpoint /s/\xef\xbf\xbd.json"},
    };
    for (const auto& [made, expected] : cases) {
        EXPECT_EQ(made, expected);
    }
}

TEST(ContextMessagesTest, MessageGoesOverTheUnderlyingError) {
    try {
        with_context([] { return context::reading_settings_backup("/nope.json"); },
                     []() -> int { throw Error("No such file or directory (os error 2)"); });
        // Reached only if the error was swallowed; without it the test would pass with nothing
        // checked.
        FAIL();
    } catch (const Error& error) {
        // The chain reads from the outside in, joined by ": ".
        EXPECT_EQ(error.chain(), "reading settings backup from /nope.json: No such file or directory (os error 2)");
    }
}

}  // namespace
}  // namespace tolv
