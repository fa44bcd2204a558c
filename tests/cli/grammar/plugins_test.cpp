/*
 * Checks how `plugins` command lines are read. One table covers both outcomes: a row with an
 * expected record must parse, and a row without one must fail with the given first line and
 * arguments.
 */
#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

TEST(PluginsGrammarTest, CommandLinesGiveTheRecordOrAnError) {
    struct Case {
        std::vector<std::string> words;
        std::optional<Plugins> expected;  // nothing: refused
        std::string first_line;
        std::vector<std::string> invalid_args;
    };
    // Bare `plugins` and `plugins check` give different records, false and true, even though the
    // help names check as the default.
    const Case cases[] = {
        {{"plugins"}, Plugins{false}, "", {}},
        {{"plugins", "check"}, Plugins{true}, "", {}},
        {{"plugins", "check", "--json"}, Plugins{true}, "", {}},
        {{"plugins", "update"}, std::nullopt, "error: unrecognized subcommand 'update'", {"update"}},
        {{"plugins", "check", "now"}, std::nullopt, "error: unexpected argument 'now' found", {"now"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        if (!c.expected) {
            const ParseError error = parse_error(c.words);
            EXPECT_EQ(first_line(error.message), c.first_line);
            EXPECT_EQ(error.invalid_args, c.invalid_args);
            // A refused row has no expected record, so the comparison below must not be reached
            // with it.
            continue;
        }
        EXPECT_EQ(parse_record<Plugins>(c.words).check, c.expected->check);
    }
}

TEST(PluginsGrammarTest, HelpListsCheck) {
    const std::string help = help_text({"plugins", "--help"});
    EXPECT_NE(help.find("Check for plugin updates (default)"), std::string::npos) << help;
}

}  // namespace
}  // namespace tolv::cli
