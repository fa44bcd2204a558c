/*
 * Checks the `team` command family from two sides: the grammar alone, and one run of the program
 * as a process. The grammar tests need no server; they pin the command path, the kind of each
 * parse error, the first line of its message and the arguments it blames. The process test
 * registers a reply for GET /members/me before it starts the run, then compares both output
 * streams, the exit code and the request the server received.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/grammar/grammar_test_support.h"
#include "fake_server/run_against.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

TEST(TeamGrammarTest, WhoamiParses) {
    for (const auto& words : {Argv{"team", "whoami"}, Argv{"team", "whoami", "--json"}}) {
        const auto line = parse_line(words);
        ASSERT_TRUE(line.has_value());
        // The braces sit in parentheses because the macro would otherwise split its arguments at
        // their comma. `--json` leaves no trace in the path.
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
        // An empty first_line makes no claim about the message, so for `team --json` only the kind
        // and the blamed arguments are compared.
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

// The one run of the built program for the family.
TEST(TeamFamilyEndToEnd, WhoamiShowsTheMember) {
    test::FakeServer server;
    server.on("GET", "/members/me",
              test::FakeReply::json(200, {{"display_name", "Ada"}, {"email", "ada@example.test"},
                                          {"actor_kind", "member"}}));
    const auto run = test::run_against_process(server, {"team", "whoami"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "Name:      Ada\nEmail:     ada@example.test\nKey:       member key\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(server.only_request().target, "/members/me");
}

}  // namespace
}  // namespace tolv::cli
