/*
 * Checks shell quoting at two levels: one function wraps its text in single quotes whatever it
 * holds, the other leaves words of harmless characters bare. Fixed strings pin the exact form, and
 * a run through the real shell shows that the form means the original text.
 */
#include "core/output/shell_quote.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/run_tolv.h"

namespace tolv {
namespace {

TEST(ShellQuoteTest, QuoteCommandArgumentWrapsAndEscapesSingleQuotes) {
    EXPECT_EQ(quote_command_argument("it's fine"), "'it'\\''s fine'");
    EXPECT_EQ(quote_command_argument(""), "''");
    EXPECT_EQ(quote_command_argument("''"), "''\\'''\\'''");
    EXPECT_EQ(quote_command_argument("$(rm -rf ~) `x` \"y\" \\n"), "'$(rm -rf ~) `x` \"y\" \\n'");
}

TEST(ShellQuoteTest, ShellWordLeavesPlainWordsBare) {
    // Quoting goes by a set of plain characters, so the bytes of é are quoted although they mean
    // nothing special to a shell.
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
        // printf %s adds no line feed, so the file must equal the text exactly, outer blanks
        // included.
        const std::string command = "printf %s " + quote_command_argument(text) + " > " + out_path;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(test::read_file(out_path), text);
    }
}

}  // namespace
}  // namespace tolv
