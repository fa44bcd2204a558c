// `skills`: the verbs in help order, `eval-case` with its own, the family
// alone lists the verbs and succeeds.
#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"
#include "fake_server/fake_server.h"
#include "support/run_line.h"

namespace tolv {
namespace {

using namespace tolv::cli::grammar_test;

// Both tests of the bare family compare this line whole, including the newline. Its order is not
// that of --help: eval follows show here but refine there, and replace-body is listed only in the
// help. A change to the verbs has to be checked against both lists.
const char* const verb_line =
    "tolv skills verbs: list, match, show, eval, eval-case, import, create, enroll, activate, deactivate, archive, "
    "dismiss, sharpen, refine, apply, edit, outcome, hosts, connect, sync, disconnect\n";

// The bare family counts as success: the line goes to stdout, stderr stays empty and the server is
// not contacted. --json changes nothing, so the line stays plain text.
TEST(SkillsFamilyTest, AloneListsTheVerbsAndSucceeds) {
    for (const Argv& args : {Argv{"skills"}, Argv{"skills", "--json"}}) {
        test::FakeServer server;
        const auto run = test::run_against(server, args);
        EXPECT_EQ(run.out, verb_line) << shown(args);
        EXPECT_EQ(run.err, "") << shown(args);
        EXPECT_EQ(run.code, 0) << shown(args);
        EXPECT_TRUE(server.requests().empty()) << shown(args);
    }
}

TEST(SkillsFamilyTest, HelpListsTheVerbsInOrder) {
    expect_in_order(help_text({"skills", "--help"}),
                    {"Commands:\n",    "  list",    "  match",    "  show",       "  import",     "  create",
                     "  enroll",       "  sharpen", "  refine",   "  eval",       "  eval-case",  "  apply",
                     "  replace-body", "  edit",    "  activate", "  deactivate", "  archive",    "  dismiss",
                     "  outcome",      "  hosts",   "  connect",  "  sync",       "  disconnect", "  help"});
    // Unlike skills alone, eval-case without a verb is a refusal, so its help is taken from that
    // path.
    expect_in_order(help_for_missing_subcommand({"skills", "eval-case"}),
                    {"Commands:\n", "  list", "  add", "  delete", "  help"});
}

// A word that merely begins with a verb, such as activated, is not taken for it. In the last case
// --json does not count as a verb, so the error is a missing subcommand, not an unknown one.
TEST(SkillsFamilyTest, OtherWordsAreRefused) {
    expect_refusals({
        {{"skills", "activated"},
         cli::ErrorKind::InvalidSubcommand,
         "error: unrecognized subcommand 'activated'",
         {"activated"}},
        {{"skills", "eval-case", "remove"},
         cli::ErrorKind::InvalidSubcommand,
         "error: unrecognized subcommand 'remove'",
         {"remove"}},
        {{"skills", "eval-case", "--json"},
         cli::ErrorKind::MissingSubcommand,
         "error: 'tolv skills eval-case' requires a subcommand but one was not provided",
         {}},
    });
}

// run_against_process must give the same line, exit code and silence towards the server as
// run_against does above.
TEST(SkillsFamilyEndToEnd, AloneListsTheVerbsAndSucceeds) {
    test::FakeServer server;
    const auto run = test::run_against_process(server, {"skills"});
    EXPECT_EQ(run.out, verb_line);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace tolv
