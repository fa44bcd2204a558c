/*
 * Checks how the interface's argument list is built from an optional global URL and the
 * passed-through words.
 */
#include <gtest/gtest.h>

#include "commands/tui/tui.h"

namespace tolv {
namespace {

using Words = std::vector<std::string>;

TEST(TuiArgumentsTest, TheGlobalUrlGoesFirstAsGiven) {
    EXPECT_EQ(tui_arguments(std::string("U"), {"--foo"}), (Words{"--api-url", "U", "--foo"}));
    // Untrimmed and unchecked: the interface reads its own options.
    EXPECT_EQ(tui_arguments(std::string(" http://h/ "), {"a", "-b", "--api-url", "x"}),
              (Words{"--api-url", " http://h/ ", "a", "-b", "--api-url", "x"}));
    // An empty URL still counts as given, so the option is kept.
    EXPECT_EQ(tui_arguments(std::string(""), {}), (Words{"--api-url", ""}));
}

// Only nullopt drops the option; no empty placeholder is left behind.
TEST(TuiArgumentsTest, WithoutTheGlobalUrlOnlyThePassThroughWords) {
    EXPECT_EQ(tui_arguments(std::nullopt, {"--foo"}), (Words{"--foo"}));
    EXPECT_EQ(tui_arguments(std::nullopt, {}), Words{});
}

}  // namespace
}  // namespace tolv
