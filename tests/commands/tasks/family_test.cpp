/*
 * Checks the command-line grammar of `tasks` without running the command: the word parses only by
 * itself, and its two help flags print different texts. Lines go through the shared grammar
 * helpers, which return a parsed command, a parse error or the help text.
 */
#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

TEST(TasksGrammarTest, ParsesAloneAndRefusesAnyWord) {
    const auto alone = parse_line({"tasks"});
    ASSERT_TRUE(alone.has_value());
    EXPECT_EQ(alone->family, "tasks");
    EXPECT_EQ(alone->command_path, Argv{"tasks"});

    // The error must carry the refused word itself, not just its kind.
    const ParseError error = parse_error({"tasks", "running"});
    EXPECT_EQ(error.kind, ErrorKind::UnknownArgument);
    EXPECT_EQ(error.invalid_args, std::vector<std::string>{"running"});
}

TEST(TasksGrammarTest, ShortAndLongHelpDiffer) {
    const std::string brief = help_text({"tasks", "-h"});
    const std::string full = help_text({"tasks", "--help"});
    // The brief text has no full stop after the summary, while the full one does.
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
