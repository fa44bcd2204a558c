/*
 * Pins how the grammar reads `tasks`: as a command that takes no further word, with a short help
 * text for -h and a longer one for --help. The words go through cli_try_parse, whose variant holds
 * either the parsed Cli or a ParseError, and help texts travel in the ParseError too.
 */
#include <gtest/gtest.h>

#include "cli/grammar/root.h"

namespace tolv::cli {
namespace {

std::variant<Cli, ParseError> parse_words(std::vector<std::string> words) {
    words.insert(words.begin(), "tolv");
    return cli_try_parse(words);
}

// An empty result means the words parsed, or failed with a kind other than DisplayHelp, so a
// missing help text fails the prefix checks of the caller.
std::string help_of(std::vector<std::string> words) {
    auto outcome = parse_words(std::move(words));
    const auto* help = std::get_if<ParseError>(&outcome);
    return help != nullptr && help->kind == ErrorKind::DisplayHelp ? help->message : "";
}

TEST(TasksGrammarTest, ParsesAloneAndRefusesAnyWord) {
    auto alone = parse_words({"tasks"});
    ASSERT_TRUE(std::holds_alternative<Cli>(alone));
    EXPECT_TRUE(std::holds_alternative<Tasks>(std::get<Cli>(alone).command));

    auto extra = parse_words({"tasks", "running"});
    const auto* error = std::get_if<ParseError>(&extra);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, ErrorKind::UnknownArgument);
    EXPECT_EQ(error->invalid_args, std::vector<std::string>{"running"});
}

TEST(TasksGrammarTest, ShortAndLongHelpDiffer) {
    const std::string brief = help_of({"tasks", "-h"});
    const std::string full = help_of({"tasks", "--help"});
    // rfind from position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(brief.rfind("What is in flight: running, queued, scheduled once, and recurring\n", 0), 0u) << brief;
    EXPECT_EQ(brief.find("A read-only view"), std::string::npos);
    EXPECT_EQ(full.rfind("What is in flight: running, queued, scheduled once, and recurring.\n\nA read-only view over "
                         "work that already exists elsewhere. Pause or resume a recurring task with `tolv "
                         "schedules`; this command only shows.\n",
                         0),
              0u)
        << full;
}

}  // namespace
}  // namespace tolv::cli
