// `rules`: the verbs in help order, the family alone listing, and one run as a process.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/grammar/grammar_test_support.h"
#include "fake_server/fake_server.h"
#include "support/run_line.h"

namespace tolv {
namespace {

using namespace tolv::cli::grammar_test;
using test::FakeReply;
using test::FakeServer;

// Checks the command family as a whole, first through the grammar and then through a run as a
// process. The help text is matched as an ordered sequence, so moving or renaming a listed verb
// fails here. The refusals pin the error kind and message for a word that is no verb and for an
// option the bare family does not take, although `rules list` accepts it.
TEST(RulesFamilyTest, HelpListsTheVerbsInOrderAndOthersAreRefused) {
    expect_in_order(help_text({"rules", "--help"}),
                    {"Always-on guidance rules consumed by Context Bundle", "Commands:\n", "  list",
                     "List rules (default)", "  show", "Show one rule", "  review",
                     "Ask Orvane to look for draft rule suggestions", "  upsert", "Create or update one rule",
                     "  delete", "Delete one rule", "  help"});
    expect_refusals({
        {{"rules", "add"}, cli::ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'add'", {"add"}},
        {{"rules", "--scope", "global"},
         cli::ErrorKind::UnknownArgument,
         "error: unexpected argument '--scope' found",
         {"--scope"}},
    });
}

TEST(RulesFamilyEndToEnd, AloneListsWithoutArchivedRules) {
    FakeServer server;
    // r1 carries neither scope nor status and prints as global and active; r2 is archived and
    // leaves no row.
    server.on("GET", "/settings/rules",
              FakeReply::json(200, {{"rules",
                                     {{{"id", "r1"}, {"title", "Be brief"}, {"priority", 70}},
                                      {{"id", "r2"}, {"title", "Old"}, {"status", "archived"}}}}}));
    const auto run = test::run_against_process(server, {"rules"});
    EXPECT_EQ(run.out,
              "┌────────────────────────────────────────────────┐\n"
              "│ ID  TITLE     SCOPE   TARGET  STATUS  PRIORITY │\n"
              "╞════════════════════════════════════════════════╡\n"
              "│ r1  Be brief  global  global  active  70       │\n"
              "└────────────────────────────────────────────────┘\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 0);
    // The target has no query, so the client drops archived rules from the reply itself.
    EXPECT_EQ(server.only_request().target, "/settings/rules");
}

}  // namespace
}  // namespace tolv
