/*
 * Checks how text and numbers are coloured for the terminal. Colour is decided for stdout and
 * stderr separately, and the painting functions take that decision from the Streams they are
 * given. With colour off they return the bare text, so scores and importances are tested both
 * ways.
 */
#include "core/output/style.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/streams.h"

namespace tolv {
namespace {

// The string streams come before the two Streams built on them, because members are initialised in
// declaration order. The first flag governs stdout, the second stderr.
struct ColorTest : ::testing::Test {
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in;
    Streams coloured{out, err, in, true, true, 80};
    Streams piped{out, err, in, false, true, 0};
};

TEST_F(ColorTest, ColourIsDecidedPerStream) {
    EXPECT_TRUE(color_enabled_stdout(coloured));
    EXPECT_FALSE(color_enabled_stdout(piped));
    EXPECT_TRUE(color_enabled_stderr(piped));
    // stdout redirected while stderr is a terminal: results plain, labels on stderr still coloured.
    EXPECT_EQ(paint(piped, "x", style_fg(BasicColor::Red, Bold)), "x");
    EXPECT_EQ(paint_stderr(piped, "error:", style_fg(BasicColor::Red, Bold)), "\x1b[1m\x1b[31merror:\x1b[0m");
}

TEST_F(ColorTest, PaintScoreFollowsTheScoreRule) {
    struct Case {
        double score;
        std::string coloured;
    };
    // Values sit on and just below the limits: 0.8 is bold green, 0.79 green, 0.3 yellow and 0.29
    // dim.
    const Case cases[] = {
        {0.85, "\x1b[1m\x1b[32m0.85\x1b[0m"}, {0.8, "\x1b[1m\x1b[32m0.80\x1b[0m"}, {0.79, "\x1b[32m0.79\x1b[0m"},
        {0.5, "\x1b[32m0.50\x1b[0m"},         {0.3, "\x1b[33m0.30\x1b[0m"},        {0.29, "\x1b[2m0.29\x1b[0m"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(paint_score(coloured, c.score), c.coloured) << c.score;
        EXPECT_EQ(paint_score(piped, c.score), format_decimals(c.score, 2)) << c.score;
    }
    EXPECT_EQ(paint_score(piped, 0.85), "0.85");
}

TEST_F(ColorTest, PaintImportanceFollowsTheImportanceRuleOnTheUnroundedValue) {
    struct Case {
        double importance;
        std::string coloured;
    };
    // The colour is chosen before rounding: 0.69 prints as 0.7 but is yellow, and 0.39 prints as
    // 0.4 but is dim.
    const Case cases[] = {
        {1.0, "\x1b[32m1.0\x1b[0m"}, {0.7, "\x1b[32m0.7\x1b[0m"}, {0.69, "\x1b[33m0.7\x1b[0m"},
        {0.4, "\x1b[33m0.4\x1b[0m"}, {0.39, "\x1b[2m0.4\x1b[0m"}, {0.0, "\x1b[2m0.0\x1b[0m"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(paint_importance(coloured, c.importance), c.coloured) << c.importance;
    }
    EXPECT_EQ(paint_importance(piped, 0.69), "0.7");
}

TEST(FormatDecimals, WritesExactlyTheAskedDecimals) {
    EXPECT_EQ(format_decimals(1, 1), "1.0");
    EXPECT_EQ(format_decimals(0.456, 2), "0.46");
    // A negative value that rounds to zero keeps its minus sign.
    EXPECT_EQ(format_decimals(-0.04, 1), "-0.0");
    EXPECT_EQ(format_decimals(12345.678, 1), "12345.7");
}

}  // namespace
}  // namespace tolv
