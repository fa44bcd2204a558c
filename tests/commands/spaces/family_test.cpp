// `spaces`: the verbs in help order, each reaching its own verb, and the family alone listing.
#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"
#include "support/not_built.h"

namespace tolv {
namespace {

using namespace tolv::cli::grammar_test;
using test::expect_not_built;

TEST(SpacesFamilyTest, EachVerbAndTheFamilyAloneReachTheirVerb) {
    expect_not_built({
        {{"spaces"}, "spaces list"},
        {{"spaces", "list"}, "spaces list"},
        {{"spaces", "show"}, "spaces show"},
        {{"spaces", "create"}, "spaces create"},
        {{"spaces", "update"}, "spaces update"},
        {{"spaces", "merge"}, "spaces merge"},
        {{"spaces", "delete"}, "spaces delete"},
        {{"spaces", "enable"}, "spaces enable"},
        {{"spaces", "disable"}, "spaces disable"},
    });
}

TEST(SpacesFamilyTest, HelpListsTheVerbsInOrderAndOthersAreRefused) {
    expect_in_order(help_text({"spaces", "--help"}), {"Commands:\n", "  list", "  show", "  create", "  update",
                                                      "  merge", "  delete", "  enable", "  disable", "  help"});
    expect_refusals({
        {{"spaces", "enabled"},
         cli::ErrorKind::InvalidSubcommand,
         "error: unrecognized subcommand 'enabled'",
         {"enabled"}},
        {{"spaces", "List"}, cli::ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'List'", {"List"}},
        {{"spaces", "--all"}, cli::ErrorKind::UnknownArgument, "error: unexpected argument '--all' found", {"--all"}},
    });
}

TEST(SpacesFamilyEndToEnd, AloneFailsAsTheListingDoes) {
    test::FakeServer server;
    const auto run = test::run_against_process(server, {"spaces"});
    EXPECT_EQ(run.err, "error: tolv spaces list is not available in this build yet\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace tolv
