// `schedules`: the verbs in help order, and the family alone listing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/grammar/grammar_test_support.h"
#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using namespace tolv::cli::grammar_test;

// With no verb the path keeps the family's name alone, and --json is still accepted.
TEST(SchedulesFamilyTest, AloneWithJsonParsesWithoutAVerb) {
    const auto line = parse_line({"schedules", "--json"});
    // The result is dereferenced below, so a failed parse must stop here.
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(line->json);
    EXPECT_EQ(line->command_path, std::vector<std::string>{"schedules"});
}

TEST(SchedulesFamilyTest, HelpListsTheVerbsInOrderAndOthersAreRefused) {
    // The two leading spaces match the indented rows of the list, not a verb's name in running
    // text.
    expect_in_order(help_text({"schedules", "--help"}),
                    {"Commands:\n", "  list", "  show", "  preview", "  create", "  edit", "  confirm", "  pause",
                     "  resume", "  runs", "  delete", "  help"});
    // `schedules ls` takes --all, but the family without a verb does not.
    expect_refusals({
        {{"schedules", "stop"}, cli::ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'stop'", {"stop"}},
        {{"schedules", "--all"},
         cli::ErrorKind::UnknownArgument,
         "error: unexpected argument '--all' found",
         {"--all"}},
    });
}

TEST(SchedulesFamilyEndToEnd, AloneListsTheTasks) {
    test::FakeServer server;
    // The route is registered without a query, yet the recorded target keeps it. That shows the
    // bare family sending the same include_deleted=false as `schedules list`.
    server.on("GET", "/agent/quorel/schedules", test::FakeReply::json(200, {{"schedules", Json::array()}}));
    const auto run = test::run_against_process(server, {"schedules"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "No recurring tasks yet.\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(server.only_request().target, "/agent/quorel/schedules?include_deleted=false");
}

}  // namespace
}  // namespace tolv
