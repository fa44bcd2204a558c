// The tag merging and field readers shared by rules and agent identities.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/rules/rules.h"

namespace tolv {
namespace {

// Pins how tag options become one list and how a text field falls back to a default. Repeatable
// values come before the comma list, both are split at commas and trimmed, and empty pieces
// vanish, so `a, b`, `a` and `c,,b` give a, b, c.
TEST(CollectTagsTest, SplitsTrimsAndDropsRepeats) {
    const std::vector<std::string> tags = {"a, b", "a"};
    EXPECT_EQ(collect_tags(tags, std::string("c,,b")), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(collect_tags({}, std::string("")), std::vector<std::string>{});
    EXPECT_EQ(collect_tags({}, std::nullopt), std::vector<std::string>{});
    // Repeats are case-sensitive.
    EXPECT_EQ(collect_tags(std::vector<std::string>{"A", "a"}, std::nullopt), (std::vector<std::string>{"A", "a"}));
}

TEST(CollectTagsTest, AtMostTwentyOfEightyCharacters) {
    std::vector<std::string> many;
    for (int i = 0; i < 25; ++i) {
        many.push_back("t" + std::to_string(i));
    }
    const auto first = collect_tags(many, std::nullopt);
    // The limit keeps the earliest tags, t0 to t19, and drops the last five without an error.
    ASSERT_EQ(first.size(), 20u);
    EXPECT_EQ(first.back(), "t19");

    // Characters, not bytes; two long tags that share their first 80 characters both stay.
    std::string shared;
    for (int i = 0; i < 80; ++i) {
        // Each character takes two bytes, so a limit of 80 bytes would cut after 40 of them.
        shared += "\xC3\xA9";  // é
    }
    // Repeats are judged on the full 100 characters and the cut comes later, which is why equal
    // entries can remain.
    const std::vector<std::string> long_tags = {shared + std::string(20, 'x'), shared + std::string(20, 'y')};
    EXPECT_EQ(collect_tags(long_tags, std::nullopt), (std::vector<std::string>{shared, shared}));
}

TEST(TextOrDefaultTest, OnlyANonEmptyStringCounts) {
    const Json object = {{"a", "x"}, {"b", ""}, {"c", 3}, {"d", nullptr}};
    EXPECT_EQ(text_or_default(object, "a", "general"), "x");
    EXPECT_EQ(text_or_default(object, "b", "general"), "general");
    EXPECT_EQ(text_or_default(object, "c", "general"), "general");
    EXPECT_EQ(text_or_default(object, "d", ""), "");
    EXPECT_EQ(text_or_default(object, "missing", "default"), "default");
}

}  // namespace
}  // namespace tolv
