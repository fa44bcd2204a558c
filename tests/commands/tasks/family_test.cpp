#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"
#include "support/not_built.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

TEST(TasksGrammarTest, ParsesAloneAndRefusesAnyWord) {
    const auto alone = parse_line({"tasks"});
    ASSERT_TRUE(alone.has_value());
    EXPECT_EQ(alone->family, "tasks");
    EXPECT_EQ(alone->command_path, Argv{"tasks"});

    const ParseError error = parse_error({"tasks", "running"});
    EXPECT_EQ(error.kind, ErrorKind::UnknownArgument);
    EXPECT_EQ(error.invalid_args, std::vector<std::string>{"running"});
}

TEST(TasksGrammarTest, ShortAndLongHelpDiffer) {
    const std::string brief = help_text({"tasks", "-h"});
    const std::string full = help_text({"tasks", "--help"});
    EXPECT_EQ(brief.rfind("What is in flight: running, queued, scheduled once, and recurring\n", 0), 0u) << brief;
    EXPECT_EQ(brief.find("A read-only view"), std::string::npos);
    EXPECT_EQ(full.rfind("What is in flight: running, queued, scheduled once, and recurring.\n\nA read-only view over "
                         "work that already exists elsewhere. Pause or resume a recurring task with `tolv "
                         "schedules`; this command only shows.\n",
                         0),
              0u)
        << full;
}

TEST(TasksFamilyTest, FailsAsNotBuilt) {
    test::expect_not_built({{{"tasks"}, "tasks"}, {{"tasks", "--json"}, "tasks"}});
}

TEST(TasksFamilyEndToEnd, FailsAsNotBuilt) {
    test::FakeServer server;
    const auto run = test::run_against_process(server, {"tasks"});
    EXPECT_EQ(run.err, "error: tolv tasks is not available in this build yet\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace tolv::cli
