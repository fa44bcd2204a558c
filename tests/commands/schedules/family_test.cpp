// `schedules`: the verbs in help order, each reaching its own verb, and the family alone listing.
#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"
#include "support/not_built.h"

namespace tolv {
namespace {

using namespace tolv::cli::grammar_test;
using test::expect_not_built;

TEST(SchedulesFamilyTest, EachVerbNotBuiltYetAndTheFamilyAloneReachTheirVerb) {
    // show, pause and resume share a record; each still reaches its own verb.
    expect_not_built({
        {{"schedules"}, "schedules list"},
        {{"schedules", "list"}, "schedules list"},
        {{"schedules", "ls", "--all"}, "schedules list"},
        {{"schedules", "show", "t1"}, "schedules show"},
        {{"schedules", "edit", "t1"}, "schedules edit"},
        {{"schedules", "confirm", "t1"}, "schedules confirm"},
        {{"schedules", "pause", "t1"}, "schedules pause"},
        {{"schedules", "resume", "t1"}, "schedules resume"},
        {{"schedules", "runs", "t1"}, "schedules runs"},
        {{"schedules", "delete", "t1"}, "schedules delete"},
    });
}

TEST(SchedulesFamilyTest, AloneWithJsonParsesWithoutAVerb) {
    const auto line = parse_line({"schedules", "--json"});
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(line->json);
    EXPECT_EQ(line->command_path, std::vector<std::string>{"schedules"});
}

TEST(SchedulesFamilyTest, HelpListsTheVerbsInOrderAndOthersAreRefused) {
    expect_in_order(help_text({"schedules", "--help"}),
                    {"Commands:\n", "  list", "  show", "  preview", "  create", "  edit", "  confirm", "  pause",
                     "  resume", "  runs", "  delete", "  help"});
    expect_refusals({
        {{"schedules", "stop"}, cli::ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'stop'", {"stop"}},
        {{"schedules", "--all"},
         cli::ErrorKind::UnknownArgument,
         "error: unexpected argument '--all' found",
         {"--all"}},
    });
}

TEST(SchedulesFamilyEndToEnd, AloneFailsAsTheListingDoes) {
    test::FakeServer server;
    const auto run = test::run_against_process(server, {"schedules"});
    EXPECT_EQ(run.err, "error: tolv schedules list is not available in this build yet\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace tolv
