#include "core/output/terminal_text.h"
#include "core/output/unicode_text.h"

#include <gtest/gtest.h>

#include "support/reference_graphemes.h"
#include "support/terminal_screen.h"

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

// Decomposed Hangul: a leading consonant takes two columns, and the vowel and final after it (or a
// lone one, after anything) none, as terminals draw them; the consonant, vowel and final are one cluster.
TEST(DisplayWidth, ConjoiningHangulVowelsAndFinalsTakeNoColumn) {
    const struct {
        std::string text;
        std::size_t width;
        std::size_t clusters;
    } cases[] = {
        {"\u1112\u1161\u11AB\u1100\u1173\u11AF.txt", 8, 6},  // a name, decomposed
        {"\uD55C\uAE00.txt", 8, 6},                             // the same name, composed
        {"\uAC00\u11A8", 2, 1},                                 // a syllable and a final
        {"\u1100\uD7B0\uD7CB", 2, 1},                           // the later block's vowel and final
        {"\u1161", 0, 1},                                        // a vowel alone
        {"a\u11A8\u1161", 1, 3},                                // after a letter, each its own cluster
    };
    for (const auto& each : cases) {
        EXPECT_EQ(display_width(each.text), each.width) << each.text;
        EXPECT_EQ(split_graphemes(each.text).size(), each.clusters) << each.text;
    }
    // Every jamo, of all three blocks, takes the columns the C library gives it in a UTF-8 locale.
    const std::pair<char32_t, char32_t> blocks[] = {{0x1100, 0x11FF}, {0xA960, 0xA97F}, {0xD7B0, 0xD7FF}};
    for (const auto& [first, last] : blocks) {
        for (char32_t code = first; code <= last; ++code) {
            const int expected = test::terminal_columns(code);
            if (expected >= 0) {  // not one the library calls unprintable
                EXPECT_EQ(code_point_width(code), static_cast<std::size_t>(expected))
                    << std::hex << static_cast<std::uint32_t>(code);
            }
        }
    }
}

TEST(SplitGraphemes, KeepsCombiningMarksWithTheirBase) {
    const auto graphemes = split_graphemes(
        "ae\xCC\x81"
        "b");
    ASSERT_EQ(graphemes.size(), 3u);
    EXPECT_EQ(graphemes[1], "e\xCC\x81");
}

// Texts whose clusters depend on what came before: marks, joiners, flags in pairs, Hangul syllables,
// wide characters, controls and bytes that begin no character.
const std::string kClusterTexts[] = {
    "",
    "plain words",
    "\u6f22\u5b57 \u30c6\u30ad\u30b9\u30c8 \uff21",
    "e\u0301\u0302 a\u20dd  \u0301lead",
    "\U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F44D\U0001F3FD x\u200D",
    "\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\U0001F1EE",
    "\u1100\u1161\u11A8 \uAC00\u11A8",
    "a\r\nb\tc\x1b[2J\x7f\xc2\x85 d",
    "\xff\xfe\xcc\x81 \xe6\x97 \xf0\x9f\x91",
    "\u0915\u094D\u0937 \u0E01\u0E33",
    "ab\U0001F1EB\U0001F1F7\U0001F1E9cd\u0301 xy\U0001F468\u200D\U0001F469 z\u200D\U0001F467\r\n\u0915\u094D\u0937",
};

TEST(GraphemeCursor, SplitsAsTheWholeTextSplits) {
    for (const std::string& text : kClusterTexts) {
        const std::vector<std::string_view> expected = reference::split_graphemes(text);
        EXPECT_EQ(split_graphemes(text), expected) << text;
        // Cut at every character boundary, the two parts read as one.
        for (std::size_t cut = 0; cut <= text.size(); cut += cut < text.size() ? decode_utf8_at(text, cut).length : 1) {
            GraphemeCursor cursor(std::string_view(text).substr(0, cut), std::string_view(text).substr(cut));
            std::vector<std::string> got;
            for (Grapheme grapheme = cursor.next(); !grapheme.empty(); grapheme = cursor.next()) {
                EXPECT_TRUE(grapheme.second.empty() || grapheme.first.data() + grapheme.first.size() == text.data() + cut);
                got.push_back(std::string(grapheme.first) + std::string(grapheme.second));
            }
            EXPECT_TRUE(cursor.at_end());
            EXPECT_EQ(cursor.position(), text.size());
            EXPECT_EQ(got, std::vector<std::string>(expected.begin(), expected.end())) << text << " cut at " << cut;
        }
    }
}

// As drawn: the clusters of the text with its controls (tabs aside) and undecodable bytes shown as
// U+FFFD; a tab stays a cluster of its own, whatever follows it.
TEST(GraphemeCursor, ControlsAsDrawnSplitsAsTheTerminalTextSplits) {
    for (const std::string& text : kClusterTexts) {
        const std::string drawn = reference::neutralised(text);
        const std::vector<std::string_view> expected = reference::split_graphemes(drawn);
        GraphemeCursor cursor(text, {}, GraphemeCursor::Controls::AsDrawn);
        std::vector<std::string> got;
        for (Grapheme grapheme = cursor.next(); !grapheme.empty(); grapheme = cursor.next()) {
            got.push_back(reference::neutralised(grapheme.first));
        }
        EXPECT_EQ(got, std::vector<std::string>(expected.begin(), expected.end())) << text;
    }
    GraphemeCursor tabs("a\t\u0301\t\x1b\u0301", {}, GraphemeCursor::Controls::AsDrawn);
    std::vector<std::string_view> got;
    for (Grapheme grapheme = tabs.next(); !grapheme.empty(); grapheme = tabs.next()) {
        got.push_back(grapheme.first);
    }
    EXPECT_EQ(got, (std::vector<std::string_view>{"a", "\t", "\u0301", "\t", "\x1b\u0301"}));
}

std::string times_over(std::string_view piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// As drawn, no cluster is longer than 32 characters: the 33rd begins a cluster as a text begins, what
// follows splitting as it would there. Every other split is the whole text's, and the cursor says how
// many characters each cluster holds. As the text is, clusters are not cut.
TEST(GraphemeCursor, AsDrawnAClusterEndsAfter32Characters) {
    struct Case {
        std::string text;
        std::vector<std::size_t> chars;  // of each cluster, as drawn
    };
    const std::string mark = "\u0301";
    const Case cases[] = {
        {"e" + times_over(mark, 100) + "x", {32, 32, 32, 5, 1}},
        {"e" + times_over(mark, 31), {32}},
        {"e" + times_over(mark, 32) + " ", {32, 1, 1}},
        {"w" + times_over("\u200c", 70), {32, 32, 7}},
        {"a" + times_over("\u0301\u0302", 40), {32, 32, 17}},
        {times_over("\U0001F469\u200D", 20) + "\U0001F469", {32, 9}},
        {times_over("\u1100", 40) + "\u1161", {32, 9}},
        {times_over("\u0600", 40) + "x", {32, 9}},
        {times_over("\U0001F1EB\U0001F1F7", 20), std::vector<std::size_t>(20, 2)},
        {"\x01" + times_over(mark, 40) + "\t" + times_over(mark, 40), {32, 9, 1, 32, 8}},
        {"\xff" + times_over(mark, 33), {32, 2}},  // drawn as U+FFFD, which the marks join
    };
    for (const Case& c : cases) {
        const std::vector<std::string_view> expected = reference::split_graphemes(c.text, true);
        std::vector<std::size_t> sizes;
        for (std::string_view cluster : expected) {
            sizes.push_back(char_count(cluster));
        }
        ASSERT_EQ(sizes, c.chars) << c.text;
        // Cut at every character boundary, the two parts read as one.
        for (std::size_t cut = 0; cut <= c.text.size();
             cut += cut < c.text.size() ? decode_utf8_at(c.text, cut).length : 1) {
            GraphemeCursor cursor(std::string_view(c.text).substr(0, cut), std::string_view(c.text).substr(cut),
                                  GraphemeCursor::Controls::AsDrawn);
            std::vector<std::string> got;
            std::vector<std::size_t> chars;
            for (Grapheme grapheme = cursor.next(); !grapheme.empty(); grapheme = cursor.next()) {
                got.push_back(std::string(grapheme.first) + std::string(grapheme.second));
                chars.push_back(cursor.chars());
            }
            EXPECT_EQ(got, std::vector<std::string>(expected.begin(), expected.end())) << c.text << " cut at " << cut;
            EXPECT_EQ(chars, c.chars) << c.text << " cut at " << cut;
        }
        // As the text is: the whole text's clusters, none cut.
        EXPECT_EQ(split_graphemes(c.text), reference::split_graphemes(c.text)) << c.text;
    }
    EXPECT_EQ(split_graphemes("e" + times_over(mark, 100)).size(), 1u);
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
