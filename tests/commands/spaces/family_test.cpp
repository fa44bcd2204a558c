// `spaces`: the verbs in help order and the family alone listing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/grammar/grammar_test_support.h"
#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using namespace tolv::cli::grammar_test;

// A verb is matched exactly: 'enabled' runs one letter past `enable`, and 'List' differs from
// `list` only in case, so neither a near match nor case folding may pick a verb. An unknown flag
// gives another error kind than an unknown word.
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

TEST(SpacesFamilyEndToEnd, AloneListsTheRoster) {
    test::FakeServer server;
    // The reply says enabled, yet an empty roster prints the "No spaces found." line alone,
    // without the heading that carries the state.
    server.on("GET", "/spaces", test::FakeReply::json(200, {{"enabled", true}, {"spaces", Json::array()}}));
    const auto run = test::run_against_process(server, {"spaces"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "No spaces found.\n");
    EXPECT_EQ(run.code, 0);
    // The bare target also shows that no query string is added.
    EXPECT_EQ(server.only_request().target, "/spaces");
}

}  // namespace
}  // namespace tolv
