// Scans over long texts: whether bytes are UTF-8 (a fault is found wherever it falls among the words
// passed at once) and trimming Unicode white space (read from the end, bytes that are no UTF-8 kept);
// the ill-formed parts one U+FFFD replaces; whole texts read as decimal integers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

TEST(Utf8ValidityTest, FindsAFaultAtEveryPlace) {
    struct Fault {
        std::string bytes;
        bool valid;
    };
    const std::vector<Fault> faults = {
        {"\u00e9", true},         {"\u20ac", true},     {"\U0001F600", true}, {"\xff", false},
        {"\xc3", false},          {"\xe2\x82", false},  {"\xc0\xaf", false},  {"\xed\xa0\x80", false},
        {"\xf4\x90\x80\x80", false}, {std::string(1, '\0'), true},
    };
    for (const Fault& fault : faults) {
        for (std::size_t before = 0; before <= 17; ++before) {
            for (const std::size_t after : {0, 1, 7, 8, 9}) {
                const std::string text = std::string(before, 'a') + fault.bytes + std::string(after, 'z');
                EXPECT_EQ(is_valid_utf8(text), fault.valid) << before << " " << after;
            }
        }
    }
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8(std::string(1000, 'x')));
}

// Characters are counted as the decoder steps over them, whatever the bytes: every lead byte with
// the bytes after it (continuations at each bound, ASCII, leads, a cut end).
TEST(CharCountTest, StepsAsTheDecoderDoes) {
    const auto decoded_count = [](std::string_view text) {
        std::size_t count = 0;
        for (std::size_t pos = 0; pos < text.size(); ++count) {
            pos += decode_utf8_at(text, pos).length;
        }
        return count;
    };
    const unsigned char after[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xE0, 0xED, 0xF0, 0xFF};
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        for (const unsigned char second : after) {
            for (const unsigned char third : after) {
                for (const std::size_t cut : {1u, 2u, 3u, 4u, 5u, 6u}) {
                    // The fourth byte a letter, then a continuation at each bound.
                    const char fourth = cut <= 4 ? 'x' : cut == 5 ? '\x80' : '\xBF';
                    const std::string text = std::string{static_cast<char>(lead), static_cast<char>(second),
                                                         static_cast<char>(third), fourth}
                                                 .substr(0, std::min<std::size_t>(cut, 4));
                    ASSERT_EQ(char_count(text), decoded_count(text)) << lead << ' ' << +second << ' ' << +third;
                    // Between runs of ASCII long enough to be counted eight bytes at a time.
                    const std::string padded = std::string(9, 'a') + text + std::string(17, 'b') + text;
                    ASSERT_EQ(char_count(padded), decoded_count(padded)) << lead << ' ' << +second << ' ' << +third;
                    for (std::size_t n = 0; n <= 4; ++n) {
                        std::size_t pos = 0;
                        for (std::size_t taken = 0; taken < n && pos < text.size(); ++taken) {
                            pos += decode_utf8_at(text, pos).length;
                        }
                        ASSERT_EQ(first_chars(text, n), text.substr(0, pos)) << lead << ' ' << +second << ' ' << n;
                    }
                }
            }
        }
    }
    EXPECT_EQ(char_count("\xE5\xB9\xAB\xE6\x88\x91 go.mod"), 9u);
    EXPECT_EQ(first_chars("\xE5\xB9\xAB\xE6\x88\x91 go", 2), "\xE5\xB9\xAB\xE6\x88\x91");
}

// The one decoder the parser's messages and every text operation step with: a well-formed sequence
// gives its scalar value and length, anything else U+FFFD over one byte.
TEST(DecodeUtf8AtTest, DecodesWellFormedSequencesAndStepsOneByteOverAnythingElse) {
    struct Case {
        std::string bytes;
        char32_t code;
        std::size_t length;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"a", U'a', 1, true},
        {std::string(1, '\0'), 0, 1, true},
        {"\x7f", 0x7F, 1, true},
        {"\xc2\x80", 0x80, 2, true},
        {"\xdf\xbf", 0x7FF, 2, true},
        {"\xe0\xa0\x80", 0x800, 3, true},
        {"\xe2\x82\xac!", 0x20AC, 3, true},
        {"\xed\x9f\xbf", 0xD7FF, 3, true},
        {"\xee\x80\x80", 0xE000, 3, true},
        {"\xef\xbf\xbd", 0xFFFD, 3, true},
        {"\xf0\x90\x80\x80", 0x10000, 4, true},
        {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4, true},
        // Overlong forms.
        {"\xc0\xaf", kReplacementChar, 1, false},
        {"\xc1\xbf", kReplacementChar, 1, false},
        {"\xe0\x80\xaf", kReplacementChar, 1, false},
        {"\xe0\x9f\xbf", kReplacementChar, 1, false},
        {"\xf0\x80\x80\xaf", kReplacementChar, 1, false},
        {"\xf0\x8f\xbf\xbf", kReplacementChar, 1, false},
        // Surrogates.
        {"\xed\xa0\x80", kReplacementChar, 1, false},
        {"\xed\xbf\xbf", kReplacementChar, 1, false},
        // Above U+10FFFF, and leads that begin nothing.
        {"\xf4\x90\x80\x80", kReplacementChar, 1, false},
        {"\xf5\x80\x80\x80", kReplacementChar, 1, false},
        {"\xf8\x88\x80\x80\x80", kReplacementChar, 1, false},
        {"\xfe", kReplacementChar, 1, false},
        {"\xff", kReplacementChar, 1, false},
        // A continuation byte alone, and sequences cut short by the end or by another byte.
        {"\x80", kReplacementChar, 1, false},
        {"\xbf\x80", kReplacementChar, 1, false},
        {"\xc3", kReplacementChar, 1, false},
        {"\xc3" "A", kReplacementChar, 1, false},
        {"\xe2\x82", kReplacementChar, 1, false},
        {"\xe2\x82" "A", kReplacementChar, 1, false},
        {"\xf0\x9f\x98", kReplacementChar, 1, false},
        {"\xf0\x9f\x98\xc3\xa9", kReplacementChar, 1, false},
    };
    for (const Case& c : cases) {
        const Utf8Step step = decode_utf8_at(c.bytes, 0);
        EXPECT_EQ(step.code, c.code) << c.bytes;
        EXPECT_EQ(step.length, c.length) << c.bytes;
        EXPECT_EQ(step.valid, c.valid) << c.bytes;
        // Read from inside a longer text, the same: the decoder looks only at and after `pos`.
        const Utf8Step inside = decode_utf8_at("ab" + c.bytes, 2);
        EXPECT_EQ(inside.code, c.code) << c.bytes;
        EXPECT_EQ(inside.length, c.length) << c.bytes;
    }
}

TEST(Utf8SequenceLengthTest, ReplacesTheMaximalIllFormedPartOnce) {
    struct Case {
        std::string bytes;
        std::size_t length;  // 0: ill-formed
        std::size_t skip;
    };
    const std::vector<Case> cases = {
        {"\u00e9!", 2, 0},        {"\U0001F600", 4, 0},    {"\xff!", 0, 1},        {"\x80", 0, 1},
        {"\xe2\x82!", 0, 2},      {"\xe2\x82", 0, 2},      {"\xf0\x9f\x98!", 0, 3}, {"\xed\xa0\x80", 0, 1},
        {"\xf4\x90\x80\x80", 0, 1}, {"\xe0\x80\x80", 0, 1}, {"\xc0\xaf", 0, 1},
    };
    for (const Case& c : cases) {
        std::size_t skip = 0;
        EXPECT_EQ(utf8_sequence_length(c.bytes, 0, skip), c.length) << c.bytes;
        EXPECT_EQ(skip, c.skip) << c.bytes;
    }
}

TEST(DecimalTextTest, ReadsWholeTextsOnly) {
    struct Case {
        std::string_view text;
        std::optional<std::int64_t> signed_value;
        std::optional<std::uint64_t> unsigned_value;
    };
    const std::vector<Case> cases = {
        {"0", 0, 0},
        {"42", 42, 42},
        {"+42", 42, std::nullopt},
        {"-42", -42, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"+-1", std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt},
        {"1 ", std::nullopt, std::nullopt},
        {"1x", std::nullopt, std::nullopt},
        {"0x1", std::nullopt, std::nullopt},
        {"9223372036854775807", INT64_MAX, 9223372036854775807ULL},
        {"-9223372036854775808", INT64_MIN, std::nullopt},
        {"9223372036854775808", std::nullopt, 9223372036854775808ULL},
        {"18446744073709551616", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_decimal_i64(c.text), c.signed_value) << c.text;
        EXPECT_EQ(parse_decimal_u64(c.text), c.unsigned_value) << c.text;
    }
}

TEST(TrimWhiteSpaceTest, TrimsBothEnds) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    const std::vector<Case> cases = {
        {"  a b \t\r\n", "a b"},
        {"a\u00a0", "a"},
        {"\u3000a\u3000 \u2003", "a"},
        {"\u00e9 \u00e9\u2029", "\u00e9 \u00e9"},
        {"a\u00a0b\u00a0\u00a0", "a\u00a0b"},
        {"a\xff ", "a\xff"},
        {"a \xe3\x80", "a \xe3\x80"},
        {"a\xe3\x80\x80\xe3\x80", "a\xe3\x80\x80\xe3\x80"},
        {"a\xe3\x80\x80", "a"},
        {"a\x80\xe3\x80\x80", "a\x80"},
        {"\u2003 \u00a0", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
        EXPECT_EQ(is_blank(c.text), c.trimmed.empty()) << c.text;
        EXPECT_EQ(trimmed_nonblank(c.text), c.trimmed.empty() ? std::nullopt : std::optional<std::string>(c.trimmed))
            << c.text;
    }
    EXPECT_EQ(trimmed_nonblank(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace tolv
