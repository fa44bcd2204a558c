/*
 * Checks a text type that keeps "no value" apart from the empty text. A set of pairwise different
 * values is copied, assigned and moved, and each result is compared with its source through
 * equality, `has_value` and the text itself. Direct checks then fix how none and empty compare
 * with plain strings and optionals.
 */
#include "sessions/common/compact_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolv::sessions {
namespace {

// None, the empty text and a text are three values; each survives a copy, a move and an assignment.
TEST(CompactText, NoneEmptyAndTextStayApart) {
    const std::string long_text(100000, 'x');
    // The length is given for the last value because a plain literal would end at the NUL and
    // leave only "a".
    const std::vector<CompactText> values = {CompactText(), CompactText(""), CompactText("2026-01-01T00:00:00Z"),
                                             CompactText(long_text), CompactText(std::string("a\0b", 3))};
    for (std::size_t i = 0; i < values.size(); ++i) {
        const CompactText& value = values[i];
        const CompactText copy = value;
        // Assigning over an existing text shows that the old content is replaced, also when the
        // new value is none.
        CompactText assigned("other");
        assigned = copy;
        CompactText moved_from = copy;
        const CompactText moved = std::move(moved_from);
        for (const CompactText* same : std::initializer_list<const CompactText*>{&copy, &assigned, &moved}) {
            EXPECT_TRUE(*same == value) << i;
            EXPECT_EQ(same->has_value(), value.has_value()) << i;
            EXPECT_EQ(**same, *value) << i;
        }
        for (std::size_t j = 0; j < values.size(); ++j) {
            EXPECT_EQ(values[i] == values[j], i == j) << i << " " << j;
        }
    }
    EXPECT_FALSE(values[0].has_value());
    // None also reports `empty()`, so only `has_value()` tells it from the empty text.
    EXPECT_TRUE(values[0].empty());
    EXPECT_TRUE(values[1].has_value());
    EXPECT_TRUE(values[1].empty());
    EXPECT_FALSE(values[0] == "");
    EXPECT_TRUE(values[1] == "");
    EXPECT_TRUE(values[2] == "2026-01-01T00:00:00Z");
    EXPECT_EQ(*values[4], std::string_view("a\0b", 3));
    EXPECT_FALSE(CompactText(std::optional<std::string>()).has_value());
    EXPECT_TRUE(CompactText(std::optional<std::string>("t")) == std::string("t"));
}

}  // namespace
}  // namespace tolv::sessions
