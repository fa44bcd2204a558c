// `rules`: the verbs in help order, each reaching its own verb, and the family alone listing.
#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"
#include "support/not_built.h"

namespace tolv {
namespace {

using namespace tolv::cli::grammar_test;
using test::expect_not_built;

TEST(RulesFamilyTest, EachVerbAndTheFamilyAloneReachTheirVerb) {
    expect_not_built({
        {{"rules"}, "rules list"},
        {{"rules", "list"}, "rules list"},
        {{"rules", "show"}, "rules show"},
        {{"rules", "review"}, "rules review"},
        {{"rules", "upsert"}, "rules upsert"},
        {{"rules", "delete"}, "rules delete"},
    });
}

TEST(RulesFamilyTest, HelpListsTheVerbsInOrderAndOthersAreRefused) {
    expect_in_order(help_text({"rules", "--help"}),
                    {"Commands:\n", "  list", "  show", "  review", "  upsert", "  delete", "  help"});
    expect_refusals({
        {{"rules", "add"}, cli::ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'add'", {"add"}},
        {{"rules", "--scope", "global"},
         cli::ErrorKind::UnknownArgument,
         "error: unexpected argument '--scope' found",
         {"--scope"}},
    });
}

TEST(RulesFamilyEndToEnd, AloneFailsAsTheListingDoes) {
    test::FakeServer server;
    const auto run = test::run_against_process(server, {"rules"});
    EXPECT_EQ(run.err, "error: tolv rules list is not available in this build yet\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace tolv
