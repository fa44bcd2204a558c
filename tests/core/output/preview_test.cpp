/*
 * Pins how a text is cut to a one-line preview: line feeds become blanks, outer white space goes,
 * and the limit counts characters, not bytes.
 */
#include "core/output/preview.h"

#include <gtest/gtest.h>

namespace tolv {
namespace {

TEST(OneLineTruncate, CutsByCharactersAfterJoiningLinesAndTrimming) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    // The dots come on top of the limit: "abc abcde" has nine characters, so limit 5 keeps four,
    // "abc ", and adds three dots, seven in all. Limit 0 leaves just the dots.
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
