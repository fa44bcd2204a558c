#include "commands/communities/args.h"

#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"
#include "fake_server/fake_server.h"
#include "support/run_line.h"
#include "support/not_built.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

// The family's options and the chosen verb of a command line.
struct CommunitiesLine {
    CommunitiesOptions options;
    Argv command_path;

    bool operator==(const CommunitiesLine&) const = default;
};

CommunitiesLine communities_line(const Argv& args) {
    const auto line = parse_line(args);
    if (!line) {
        return {};
    }
    return {read_communities_options(line->family_matches), line->command_path};
}

TEST(CommunitiesGrammarTest, CommandLinesGiveTheLimitAndTheVerb) {
    const Argv alone{"communities"};
    const Argv list{"communities", "list"};
    const Argv show{"communities", "show"};
    const Argv detect{"communities", "detect"};
    struct Case {
        Argv args;
        CommunitiesLine expected;
    };
    const Case cases[] = {
        {{"communities"}, {{20}, alone}},
        {{"c"}, {{20}, alone}},
        {{"communities", "list"}, {{20}, list}},
        {{"communities", "-n", "5", "list"}, {{5}, list}},
        {{"communities", "--limit", "0"}, {{0}, alone}},
        {{"c", "--limit", "4294967295", "show", "U1"}, {{4294967295U}, show}},
        {{"communities", "show", "3f2a"}, {{20}, show}},
        {{"communities", "detect"}, {{20}, detect}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(communities_line(c.args), c.expected) << shown(c.args);
    }
}

TEST(CommunitiesGrammarTest, VerbLinesGiveTheirRecords) {
    const std::pair<Argv, CommunitiesShowArgs> shows[] = {
        {{"c", "--limit", "4294967295", "show", "U1"}, CommunitiesShowArgs{"U1"}},
        {{"communities", "show", "3f2a"}, CommunitiesShowArgs{"3f2a"}},
    };
    for (const auto& [args, expected] : shows) {
        EXPECT_EQ(parse_verb(args, read_communities_show), expected) << shown(args);
    }
    const std::pair<Argv, CommunitiesDetectArgs> detects[] = {
        {{"communities", "detect"}, CommunitiesDetectArgs{1.0}},
        {{"communities", "detect", "--resolution", "0.5"}, CommunitiesDetectArgs{0.5}},
        {{"communities", "detect", "--resolution", "2"}, CommunitiesDetectArgs{2.0}},
        {{"communities", "detect", "--resolution", "1e-1"}, CommunitiesDetectArgs{0.1}},
    };
    for (const auto& [args, expected] : detects) {
        EXPECT_EQ(parse_verb(args, read_communities_detect), expected) << shown(args);
    }
}

TEST(CommunitiesGrammarTest, RefusedCommandLines) {
    const RefusalCase cases[] = {
        {{"communities", "list", "-n", "5"},
         ErrorKind::UnknownArgument,
         "error: unexpected argument '-n' found",
         {"-n"}},
        {{"communities", "show"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:",
         {"<ID>"}},
        {{"communities", "detect", "--resolution", "abc"},
         ErrorKind::ValueValidation,
         "error: invalid value 'abc' for '--resolution <RESOLUTION>': invalid float literal",
         {"--resolution <RESOLUTION>"}},
        {{"communities", "-n", "4294967296"},
         ErrorKind::ValueValidation,
         "error: invalid value '4294967296' for '--limit <LIMIT>': 4294967296 is not in 0..=4294967295",
         {"--limit <LIMIT>"}},
        {{"communities", "-n"},
         ErrorKind::InvalidValue,
         "error: a value is required for '--limit <LIMIT>' but none was supplied",
         {"--limit <LIMIT>"}},
        {{"communities", "lst"}, ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'lst'", {"lst"}},
    };
    for (const auto& c : cases) {
        expect_refusal(c);
    }
}

TEST(CommunitiesGrammarTest, HelpShowsTheDefaults) {
    const std::string top = help_text({"communities", "--help"});
    EXPECT_NE(top.find("[default: 20]"), std::string::npos) << top;
    EXPECT_NE(top.find("Max communities to show (used by the default `list`)"), std::string::npos) << top;
    const std::string detect = help_text({"communities", "detect", "--help"});
    EXPECT_NE(detect.find("[default: 1]"), std::string::npos) << detect;
}

TEST(CommunitiesGrammarTest, KnowsExactlyItsVerbNames) {
    for (const char* name : {"list", "show", "detect"}) {
        const Argv args = name == std::string("show") ? Argv{"communities", name, "U1"} : Argv{"communities", name};
        EXPECT_EQ(communities_line(args).command_path, (Argv{"communities", name})) << name;
    }
    for (const char* name : {"List", ""}) {
        expect_refusal({{"communities", name},
                        ErrorKind::InvalidSubcommand,
                        "error: unrecognized subcommand '" + std::string(name) + "'",
                        {name}});
    }
    EXPECT_EQ(parse_error({"communities", "help"}).kind, ErrorKind::DisplayHelp);
}

// The listing, with or without `list`, is the one handler (not built yet); the other verbs reach their
// own.
TEST(CommunitiesRunTest, EachLineReachesItsHandler) {
    test::expect_not_built({
        {{"communities"}, "communities list"},
        {{"c", "-n", "5"}, "communities list"},
        {{"c", "-n", "5", "list"}, "communities list"},
        {{"c", "show", "U1"}, "communities show"},
        {{"c", "detect", "--resolution", "2"}, "communities detect"},
    });
}

}  // namespace
}  // namespace tolv::cli
