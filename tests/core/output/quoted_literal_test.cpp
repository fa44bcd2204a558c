/*
 * Checks three ways of making text fit its surroundings: a double-quoted literal that shows
 * invisible characters as escapes, a single-quoted shell argument, and a percent-encoded URL
 * segment. Most cases compare a result with a fixed string. The round-trip test instead hands the
 * quoted argument to a real shell through a temporary file, so it needs a POSIX shell behind
 * std::system.
 */
#include "core/output/quoted_literal.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "support/run_tolv.h"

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

TEST(ShellQuoteTest, QuoteCommandArgumentWrapsAndEscapesSingleQuotes) {
    // Nothing can be escaped inside single quotes, so each quote in the text closes the word, adds
    // \' and opens it again: it's gives 'it' then \' then 's'.
    EXPECT_EQ(quote_command_argument("it's fine"), "'it'\\''s fine'");
    EXPECT_EQ(quote_command_argument(""), "''");
    EXPECT_EQ(quote_command_argument("''"), "''\\'''\\'''");
    EXPECT_EQ(quote_command_argument("$(rm -rf ~) `x` \"y\" \\n"), "'$(rm -rf ~) `x` \"y\" \\n'");
}

TEST(ShellQuoteTest, ShellWordLeavesPlainWordsBare) {
    // An empty word has to become '' or the shell would drop the argument. A leading ~ and a *
    // need quotes because the shell would expand them.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"m-1_a.b:c/d@e%f+g=h,i", "m-1_a.b:c/d@e%f+g=h,i"},
        {"", "''"},
        {"a b", "'a b'"},
        {"a;b", "'a;b'"},
        {"~home", "'~home'"},
        {"*", "'*'"},
        {"it's", "'it'\\''s'"},
        {"caf\xc3\xa9", "'caf\xc3\xa9'"},
        {"a\nb", "'a\nb'"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(shell_word(text), expected) << text;
    }
}

// The shell itself reads the quoted word back as the original bytes.
TEST(ShellQuoteTest, PosixShellReadsQuotedWordsBack) {
    const std::string dir = test::make_temp_dir();
    for (const std::string text : {"it's fine", "''", "$HOME `id` \\ \" !x", "a\nb", " lead and trail "}) {
        const std::string out_path = dir + "/out";
        const std::string command = "printf %s " + quote_command_argument(text) + " > " + out_path;
        // Stops at the first failing command, since the file could then still hold the previous
        // text's output.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(test::read_file(out_path), text);
    }
}

TEST(EncodePathSegment, KeepsOnlyUnreservedBytes) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // The zero byte is given with its length, because a std::string built from a plain literal
    // would end before it.
    const Case cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"mem_01HX", "mem_01HX"},
        {"a/b", "a%2Fb"},
        {"a b", "a%20b"},
        {"\xC3\xA9", "%C3%A9"},
        {"%", "%25"},
        {"?#&=+", "%3F%23%26%3D%2B"},
        {"\\", "%5C"},
        {std::string("\0", 1), "%00"},
        {".", "%2E"},
        {"..", "%2E%2E"},
        {"...", "..."},
        {"./", ".%2F"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode_path_segment(c.text), c.expected) << c.text;
    }
}

}  // namespace

}  // namespace tolv
