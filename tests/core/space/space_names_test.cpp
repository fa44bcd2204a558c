/*
 * Checks the text helpers for Space names on their own, with no client or roster. A name is first
 * collapsed to its selector form, compared through a lower-case key, and quoted when it appears in
 * a message.
 */
#include "core/space/space_names.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace tolv {
namespace {

TEST(SpaceNamesTest, SelectorFormCollapsesUnicodeWhiteSpace) {
    EXPECT_EQ(normalize_space_selector("  Team \t\u00A0 A\u3000"), "Team A");
    EXPECT_EQ(normalize_space_selector("One"), "One");
    // A blank name must throw; the em space (U+2003) counts as blank too.
    for (const std::string blank : {"", "   ", "\t\n", "\u2003"}) {
        try {
            normalize_space_selector(blank);
            ADD_FAILURE() << "accepted a blank name";
        } catch (const Error& error) {
            EXPECT_EQ(error.chain(),
                      "--space requires a nonblank name or alias; use --space-id '' for the exact empty Space ID");
        }
    }
}

TEST(SpaceNamesTest, LookupKeyUsesFullUnicodeLowerCasing) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Research", "research"},
        {" RESEARCH  Lab ", "research lab"},
        {"\u00C9QUIPE", "\u00E9quipe"},
        {"\u0130stanbul", "i\u0307stanbul"},
        // A capital sigma at the end of a word becomes the final form; inside a word the normal one.
        {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},
        {"\u03A3\u039F", "\u03C3\u03BF"},
        {"\u0391\u03A3 B", "\u03B1\u03C2 b"},
        {"\u0416\u0423\u0420\u041D\u0410\u041B", "\u0436\u0443\u0440\u043D\u0430\u043B"},
    };
    for (const auto& [name, key] : cases) {
        EXPECT_EQ(space_lookup_key(name), key) << name;
    }
}

// Quotes, backslashes and control characters are escaped, while a printable letter outside ASCII
// stays readable.
TEST(SpaceNamesTest, MessagesQuoteNames) {
    EXPECT_EQ(quote_for_message("Team A"), "\"Team A\"");
    EXPECT_EQ(quote_for_message("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(quote_for_message(std::string("t\tn\nz\0e\x1b", 8)), "\"t\\tn\\nz\\0e\\u{1b}\"");
    EXPECT_EQ(quote_for_message("\u00E9quipe"), "\"\u00E9quipe\"");
}

}  // namespace
}  // namespace tolv
