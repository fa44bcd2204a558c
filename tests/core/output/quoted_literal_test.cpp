#include "core/output/quoted_literal.h"

#include <gtest/gtest.h>

namespace tolv {
namespace {

TEST(QuoteTextLiteral, MakesInvisibleCharactersVisible) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"", "\"\""},
        {" lead", "\" lead\""},
        {"say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
        {"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
        {"\x1b[0m", "\"\\u{1b}[0m\""},
        {"caf\xC3\xA9 \xE6\x97\xA5", "\"caf\xC3\xA9 \xE6\x97\xA5\""},
        {"zero\xE2\x80\x8Bwidth", "\"zero\\u{200b}width\""},  // U+200B, a format character
        {"nb\xC2\xA0sp", "\"nb\\u{a0}sp\""},                  // a separator other than the blank
        {"e\xCC\x81", "\"e\\u{301}\""},                       // a combining mark
        {"it's", "\"it's\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quote_text_literal(c.text), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace tolv
