/*
 * Checks the phrases that name a capture step, comparing each built text with its literal.
 */
#include "capture/capture_context.h"

#include <gtest/gtest.h>

namespace tolv {
namespace {

TEST(CaptureContextTest, TemplatesWithTheirValues) {
    // The byte 0xff is not valid UTF-8, so it comes out as U+FFFD, bytes ef bf bd.
    const std::pair<std::string, std::string> cases[] = {
        {context::starting_queued_capture("codex", "S1"), "starting queued codex capture for S1"},
        {context::installing_checkpoint("/s/ab.json"), "installing checkpoint /s/ab.json"},
        {context::reading_session_checkpoint("/s/\xff.json"), "reading session checkpoint /s/\xef\xbf\xbd.json"},
    };
    for (const auto& [made, expected] : cases) {
        EXPECT_EQ(made, expected);
    }
}

}  // namespace
}  // namespace tolv
