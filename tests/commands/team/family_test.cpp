#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"
#include "support/not_built.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

TEST(TeamGrammarTest, WhoamiParses) {
    for (const auto& words : {Argv{"team", "whoami"}, Argv{"team", "whoami", "--json"}}) {
        const auto line = parse_line(words);
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->command_path, (Argv{"team", "whoami"}));
    }
}

TEST(TeamGrammarTest, EverythingElseIsRefusedOrShowsHelp) {
    struct Case {
        std::vector<std::string> words;
        ErrorKind kind;
        std::string first_line;
        std::vector<std::string> invalid_args;
    };
    const Case cases[] = {
        {{"team"},
         ErrorKind::DisplayHelpOnMissingArgumentOrSubcommand,
         "Team workspace \u2014 who this key acts as on the connected server",
         {}},
        // Not an empty command line after `team`: the missing subcommand is an error.
        {{"team", "--json"}, ErrorKind::MissingSubcommand, "", {}},
        {{"team", "members"}, ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'members'", {"members"}},
        {{"team", "whoami", "me"}, ErrorKind::UnknownArgument, "error: unexpected argument 'me' found", {"me"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        const ParseError error = parse_error(c.words);
        EXPECT_EQ(error.kind, c.kind);
        if (!c.first_line.empty()) {
            EXPECT_EQ(first_line(error.message), c.first_line);
        }
        EXPECT_EQ(error.invalid_args, c.invalid_args);
    }
}

TEST(TeamGrammarTest, HelpListsWhoami) {
    const std::string help = help_text({"team", "--help"});
    EXPECT_NE(help.find("Show who this API key acts as: name, role, workspace, and key kind"), std::string::npos)
        << help;
}

TEST(TeamFamilyTest, WhoamiFailsAsNotBuilt) {
    test::expect_not_built({{{"team", "whoami"}, "team whoami"}});
}

TEST(TeamFamilyEndToEnd, WhoamiFailsAsNotBuilt) {
    test::FakeServer server;
    const auto run = test::run_against_process(server, {"team", "whoami"});
    EXPECT_EQ(run.err, "error: tolv team whoami is not available in this build yet\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace tolv::cli
