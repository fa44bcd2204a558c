// The parser's lenient forms of an argument, its code points and the text its messages show: every
// byte that begins no well-formed sequence (an overlong, a surrogate, a cut sequence, a stray
// continuation) stands as one U+FFFD of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/parser/text.h"
#include "core/output/unicode_text.h"

namespace tolv::cli {
namespace {

TEST(ParserTextTest, ReplacesEachByteThatBeginsNoSequence) {
    struct Case {
        std::string bytes;
        std::string shown;
        std::vector<char32_t> code_points;
    };
    const std::string r = "\xEF\xBF\xBD";
    const std::vector<Case> cases = {
        {"", "", {}},
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {U'a', 0xE9, 0x20AC, 0x1F600}},
        {"\xC0\xAFx", r + r + "x", {0xFFFD, 0xFFFD, U'x'}},
        {"\xED\xA0\x80", r + r + r, {0xFFFD, 0xFFFD, 0xFFFD}},
        {"\xF4\x90\x80\x80", r + r + r + r, {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"\xE2\x82-", r + r + "-", {0xFFFD, 0xFFFD, U'-'}},
        {"\x80\xFF", r + r, {0xFFFD, 0xFFFD}},
        {"--n\xC3", "--n" + r, {U'-', U'-', U'n', 0xFFFD}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lossy_utf8(c.bytes), c.shown) << c.bytes;
        EXPECT_EQ(code_points(c.bytes), c.code_points) << c.bytes;
    }
}

}  // namespace
}  // namespace tolv::cli
