/*
 * Pins down how a START:END value is read by turning each parse into plain text: either the
 * comma-joined indices or "error: " with the message. Accepted and refused input can then sit in
 * the same kind of two-column table and be compared as strings. The last test calls the parser
 * directly, because it cares about the number of indices and the two ends rather than ten thousand
 * printed numbers.
 */
#include "commands/memories/source_range.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"

namespace tolv {
namespace {

// Only Error is turned into text; an exception of another type escapes and fails the test under
// gtest.
std::string outcome(const std::string& text) {
    try {
        const auto indices = parse_source_range(text);
        std::string shown;
        for (const auto index : indices) {
            // The comma goes in front of an index once something has been written, so 3,4,5 gets
            // no comma at either end.
            shown += (shown.empty() ? "" : ",") + std::to_string(index);
        }
        return shown;
    } catch (const Error& error) {
        return "error: " + error.chain();
    }
}

// Both ends belong to the range. Blanks around either number, a plus sign and leading zeros are
// accepted, and -0 counts as zero rather than as a negative index.
TEST(SourceRangeTest, Ranges) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"12:18", "12,13,14,15,16,17,18"},
        {" 3 : +5 ", "3,4,5"},
        {"\xE2\x80\x83"
         "007:7\t",
         "7"},  // an em space and leading zeros
        {"-0:0", "0"},
        {"0:0", "0"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(outcome(text), expected) << text;
    }
}

// The text is split at the first colon, so 1:2:3 leaves 2:3 as END. START is checked before END:
// when both are too large, START is the one named. The quoted value keeps its blanks.
TEST(SourceRangeTest, Refusals) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"12", "--source-range must be START:END (e.g. 12:18)"},
        {"", "--source-range must be START:END (e.g. 12:18)"},
        {"ab:5", "--source-range START must be an integer (got 'ab')"},
        {" + 1:5", "--source-range START must be an integer (got ' + 1')"},
        {":5", "--source-range START must be an integer (got '')"},
        {"1.0:5", "--source-range START must be an integer (got '1.0')"},
        {"9223372036854775808:9223372036854775809",
         "--source-range START must be an integer (got '9223372036854775808')"},
        {"5:", "--source-range END must be an integer (got '')"},
        {"1:2:3", "--source-range END must be an integer (got '2:3')"},
        {"1:+-2", "--source-range END must be an integer (got '+-2')"},
        {"1: x ", "--source-range END must be an integer (got ' x ')"},
        {"-1:5", "--source-range indices must be non-negative"},
        {"5:-1", "--source-range indices must be non-negative"},
        {"5:3", "--source-range END (3) must be >= START (5)"},
        {"0:10000", "--source-range spans more than 10000 messages; narrow it"},
        {"0:9223372036854775807", "--source-range spans more than 10000 messages; narrow it"},
    };
    for (const auto& [text, message] : cases) {
        EXPECT_EQ(outcome(text), "error: " + message) << text;
    }
}

TEST(SourceRangeTest, TenThousandIndicesAreTheLimit) {
    const auto indices = parse_source_range("0:9999");
    ASSERT_EQ(indices.size(), 10000u);
    EXPECT_EQ(indices.front(), 0);
    EXPECT_EQ(indices.back(), 9999);
    // The count is END - START + 1, here 9999 + 1. END is the largest signed 64-bit value, so
    // stepping past it before comparing would overflow.
    EXPECT_EQ(parse_source_range("9223372036854765808:9223372036854775807").size(), 10000u);
}

}  // namespace
}  // namespace tolv
