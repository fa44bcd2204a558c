// Scans over long texts: whether bytes are UTF-8 (a fault is found wherever it falls among the words
// passed at once) and trimming Unicode white space (read from the end, bytes that are no UTF-8 kept).
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    }
}

}  // namespace
}  // namespace tolv
