#include "cli/grammar/communities.h"

#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

TEST(CommunitiesGrammarTest, CommandLinesGiveRecords) {
    struct Case {
        Argv args;
        Communities expected;
    };
    const Case cases[] = {
        {{"communities"}, Communities{20, {}}},
        {{"c"}, Communities{20, {}}},
        {{"communities", "list"}, Communities{20, CommunitiesList{}}},
        {{"communities", "-n", "5", "list"}, Communities{5, CommunitiesList{}}},
        {{"communities", "--limit", "0"}, Communities{0, {}}},
        {{"c", "--limit", "4294967295", "show", "U1"}, Communities{4294967295U, CommunitiesShowArgs{"U1"}}},
        {{"communities", "show", "3f2a"}, Communities{20, CommunitiesShowArgs{"3f2a"}}},
        {{"communities", "detect"}, Communities{20, CommunitiesDetectArgs{1.0}}},
        {{"communities", "detect", "--resolution", "0.5"}, Communities{20, CommunitiesDetectArgs{0.5}}},
        {{"communities", "detect", "--resolution", "2"}, Communities{20, CommunitiesDetectArgs{2.0}}},
        {{"communities", "detect", "--resolution", "1e-1"}, Communities{20, CommunitiesDetectArgs{0.1}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_record<Communities>(c.args), c.expected) << shown(c.args);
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

TEST(CommunitiesGrammarTest, KnowsItsSubcommandNames) {
    for (const char* name : {"list", "show", "detect"}) {
        EXPECT_TRUE(communities_has_subcommand(name)) << name;
    }
    for (const char* name : {"help", "List", ""}) {
        EXPECT_FALSE(communities_has_subcommand(name)) << name;
    }
}

}  // namespace
}  // namespace tolv::cli
