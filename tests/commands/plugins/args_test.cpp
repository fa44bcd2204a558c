// Grammar of `plugins`: the optional `check` verb, which the family also runs when it is left out.
#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

TEST(PluginsGrammarTest, CommandLinesGiveTheChosenPathOrAnError) {
    struct Case {
        std::vector<std::string> words;
        std::optional<std::vector<std::string>> path;  // nothing: refused
        std::string first_line;
        std::vector<std::string> invalid_args;
    };
    // Leaving the verb out is accepted, but the parsed path stays at plugins alone; check is not
    // filled in here. The --json flag is accepted after the verb and does not become part of the
    // path. A wrong verb and a surplus word are refused with different messages, and each names
    // the word at fault.
    const Case cases[] = {
        {{"plugins"}, std::vector<std::string>{"plugins"}, "", {}},
        {{"plugins", "check"}, std::vector<std::string>{"plugins", "check"}, "", {}},
        {{"plugins", "check", "--json"}, std::vector<std::string>{"plugins", "check"}, "", {}},
        {{"plugins", "update"}, std::nullopt, "error: unrecognized subcommand 'update'", {"update"}},
        {{"plugins", "check", "now"}, std::nullopt, "error: unexpected argument 'now' found", {"now"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        if (!c.path) {
            const ParseError error = parse_error(c.words);
            EXPECT_EQ(first_line(error.message), c.first_line);
            EXPECT_EQ(error.invalid_args, c.invalid_args);
            // A refused line has no path, so the comparison below must not be reached for it.
            continue;
        }
        const auto line = parse_line(c.words);
        // Has to stop the test on failure, since the next line reads through the optional.
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->command_path, *c.path);
    }
}

TEST(PluginsGrammarTest, HelpListsCheck) {
    // The help text must tell the user which verb runs when none is given.
    const std::string help = help_text({"plugins", "--help"});
    EXPECT_NE(help.find("Check for plugin updates (default)"), std::string::npos) << help;
}

}  // namespace
}  // namespace tolv::cli
