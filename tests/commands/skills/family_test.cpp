// `skills`: the verbs in help order, `eval-case` with its own, each reaching its own verb; the family
// alone lists the verbs and succeeds.
#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"
#include "support/not_built.h"

namespace tolv {
namespace {

using namespace tolv::cli::grammar_test;
using test::expect_not_built;

const char* const verb_line =
    "tolv skills verbs: list, match, show, eval, eval-case, import, create, enroll, activate, deactivate, archive, "
    "dismiss, sharpen, refine, apply, edit, outcome, hosts, connect, sync, disconnect\n";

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

TEST(SkillsFamilyTest, EachVerbReachesItsOwn) {
    // apply, activate, deactivate and archive share a record; each still reaches its own verb.
    const std::vector<test::NotBuiltCase> cases = {
        {{"skills", "list"}, "skills list"},
        {{"skills", "match", "a", "task"}, "skills match"},
        {{"skills", "show", "sk1"}, "skills show"},
        {{"skills", "import", "u"}, "skills import"},
        {{"skills", "create", "--name", "n"}, "skills create"},
        {{"skills", "enroll"}, "skills enroll"},
        {{"skills", "sharpen", "sk1"}, "skills sharpen"},
        {{"skills", "refine", "sk1", "shorter"}, "skills refine"},
        {{"skills", "eval", "sk1"}, "skills eval"},
        {{"skills", "apply", "sk1"}, "skills apply"},
        {{"skills", "replace-body", "sk1"}, "skills replace-body"},
        {{"skills", "edit", "sk1", "SKILL.md"}, "skills edit"},
        {{"skills", "activate", "sk1"}, "skills activate"},
        {{"skills", "deactivate", "sk1"}, "skills deactivate"},
        {{"skills", "archive", "sk1"}, "skills archive"},
        {{"skills", "dismiss", "sk1"}, "skills dismiss"},
        {{"skills", "outcome", "sk1", "--version", "1", "--outcome", "failed"}, "skills outcome"},
        {{"skills", "eval-case", "list", "sk1"}, "skills eval-case list"},
        {{"skills", "eval-case", "add", "sk1", "--task", "t", "--negative"}, "skills eval-case add"},
        {{"skills", "eval-case", "delete", "sk1", "t1"}, "skills eval-case delete"},
    };
    expect_not_built(cases);
}

TEST(SkillsFamilyTest, HelpListsTheVerbsInOrder) {
    expect_in_order(help_text({"skills", "--help"}),
                    {"Commands:\n",    "  list",    "  match",    "  show",       "  import",     "  create",
                     "  enroll",       "  sharpen", "  refine",   "  eval",       "  eval-case",  "  apply",
                     "  replace-body", "  edit",    "  activate", "  deactivate", "  archive",    "  dismiss",
                     "  outcome",      "  hosts",   "  connect",  "  sync",       "  disconnect", "  help"});
    expect_in_order(help_for_missing_subcommand({"skills", "eval-case"}),
                    {"Commands:\n", "  list", "  add", "  delete", "  help"});
}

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
