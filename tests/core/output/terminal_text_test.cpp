#include "core/output/terminal_text.h"
#include "core/output/unicode_text.h"

#include <gtest/gtest.h>

namespace tolv {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(SanitizeForTerminal, ReplacesControlCharactersButKeepsLineFeedAndTab) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"plain text", "plain text"},
        {"line\nnext\tcol", "line\nnext\tcol"},
        {"red \x1b[31mtext", "red " + kReplacement + "[31mtext"},
        {"title\x1b]0;owned\x07", "title" + kReplacement + "]0;owned" + kReplacement},
        {"cr\rover", "cr" + kReplacement + "over"},
        {std::string("nul\0x", 5), "nul" + kReplacement + "x"},
        {"del\x7f", "del" + kReplacement},
        {"c1 \xC2\x9B"
         "31m",
         "c1 " + kReplacement + "31m"},         // U+009B, the one-character CSI
        {"nel\xC2\x85", "nel" + kReplacement},  // U+0085 is C1 too
        {"bad \xFF byte", "bad " + kReplacement + " byte"},
        {"overlong \xC0\x9B", "overlong " + kReplacement + kReplacement},  // an ESC in disguise
        {"surrogate \xED\xA0\x80", "surrogate " + kReplacement + kReplacement + kReplacement},
        {"cut \xE6\x97", "cut " + kReplacement + kReplacement},
        {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sanitize_for_terminal(c.input), c.expected) << c.input;
    }
}

// A token quoted inside one line: line feed and tab go too, broken UTF-8 stays for the parser to see.
TEST(SanitizeTokenForTerminal, ReplacesEveryControlCharacterAndKeepsOtherBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"--plain", "--plain"},
        {"--f\x1b[31m\x07\x7f\r\noo",
         "--f" + kReplacement + "[31m" + kReplacement + kReplacement + kReplacement + kReplacement + "oo"},
        {"a\tb", "a" + kReplacement + "b"},
        {"c1\xC2\x9B", "c1" + kReplacement},
        {"bad \xFF byte", "bad \xFF byte"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const auto& [token, expected] : cases) {
        EXPECT_EQ(sanitize_token_for_terminal(token), expected) << token;
    }
}

TEST(DisplayWidth, CountsWideCharactersTwiceAndCombiningMarksNotAtAll) {
    EXPECT_EQ(display_width(""), 0u);
    EXPECT_EQ(display_width("abc"), 3u);
    EXPECT_EQ(display_width("\xE6\x97\xA5\xE6\x9C\xAC"), 4u);  // two CJK ideographs
    EXPECT_EQ(display_width("e\xCC\x81"), 1u);                 // e + combining acute
    EXPECT_EQ(display_width("\xEF\xBC\xA1"), 2u);              // full-width A
    EXPECT_EQ(display_width("\xC3\xA9t\xC3\xA9"), 3u);         // precomposed é
}

TEST(SplitGraphemes, KeepsCombiningMarksWithTheirBase) {
    const auto graphemes = split_graphemes(
        "ae\xCC\x81"
        "b");
    ASSERT_EQ(graphemes.size(), 3u);
    EXPECT_EQ(graphemes[1], "e\xCC\x81");
}

TEST(OneLineTruncate, CutsByCharactersAfterJoiningLinesAndTrimming) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    const Case cases[] = {
        {"abc\nabcde", 5, "abc ..."},
        {"abcde", 5, "abcde"},
        {"abcdef", 5, "abcd..."},
        {"", 5, ""},
        {"x", 0, "..."},
        {"", 0, ""},
        {"  \n padded \n ", 10, "padded"},
        {"a\r\nb", 10, "a\r b"},             // carriage returns stay
        {"\xC2\xA0x\xE3\x80\x80", 10, "x"},  // NBSP and ideographic space trimmed
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 4, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},  // four characters, eight bytes
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x97\xA5\xE6\x9C\xAC", 4, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E..."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(one_line_truncate(c.text, c.limit), c.expected) << c.text << " / " << c.limit;
    }
}

}  // namespace

}  // namespace tolv
