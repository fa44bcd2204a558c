/*
 * Checks how `graph` command lines, also spelled `g`, are read: accepted lines are compared with a
 * whole expected record, refused ones with their error kind, message and offending arguments. The
 * tables hold the words after the program name, and the helpers do the parsing. The defaults are
 * pinned twice, in the records and in the help text, so a change to one means editing both tests.
 */
#include "cli/grammar/graph.h"

#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

TEST(GraphGrammarTest, CommandLinesGiveRecords) {
    struct Case {
        Argv args;
        Graph expected;
    };
    // An option left out shows up as its default: `expand M1` gives depth 1 and limit 20. An
    // explicit 0 for both is kept as 0, not taken for "not given".
    const Case cases[] = {
        {{"graph"}, Graph{}},
        {{"g"}, Graph{}},
        {{"graph", "expand", "M1"}, Graph{GraphExpandArgs{"M1", 1, 20}}},
        {{"graph", "expand", "M1", "--depth", "0", "-n", "0"}, Graph{GraphExpandArgs{"M1", 0, 0}}},
        {{"g", "expand", "--depth", "3", "--limit", "7", "M2"}, Graph{GraphExpandArgs{"M2", 3, 7}}},
        {{"graph", "evolves", "M1"}, Graph{GraphEvolvesArgs{"M1", 20}}},
        {{"graph", "evolves", "M1", "-n", "5"}, Graph{GraphEvolvesArgs{"M1", 5}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_record<Graph>(c.args), c.expected) << shown(c.args);
    }
}

TEST(GraphGrammarTest, RefusedCommandLines) {
    // `--depth` belongs to `expand`, so `evolves` refuses it as unknown. A depth of 1.5 fails on
    // its value instead, since only whole numbers parse.
    const RefusalCase cases[] = {
        {{"graph", "evolves", "M1", "--depth", "2"},
         ErrorKind::UnknownArgument,
         "error: unexpected argument '--depth' found",
         {"--depth"}},
        {{"graph", "expand"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:",
         {"<ID>"}},
        {{"graph", "expand", "M1", "--depth", "1.5"},
         ErrorKind::ValueValidation,
         "error: invalid value '1.5' for '--depth <DEPTH>': invalid digit found in string",
         {"--depth <DEPTH>"}},
        {{"graph", "walk", "M1"}, ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'walk'", {"walk"}},
    };
    for (const auto& c : cases) {
        expect_refusal(c);
    }
}

TEST(GraphGrammarTest, HelpShowsTheDefaults) {
    const std::string expand = help_text({"graph", "expand", "--help"});
    EXPECT_NE(expand.find("[default: 1]"), std::string::npos) << expand;
    EXPECT_NE(expand.find("[default: 20]"), std::string::npos) << expand;
    const std::string evolves = help_text({"graph", "evolves", "--help"});
    EXPECT_NE(evolves.find("[default: 20]"), std::string::npos) << evolves;
}

TEST(GraphGrammarTest, KnowsItsSubcommandNames) {
    EXPECT_TRUE(graph_has_subcommand("expand"));
    EXPECT_TRUE(graph_has_subcommand("evolves"));
    // `help` doesn't count as a subcommand name here, and letter case matters.
    EXPECT_FALSE(graph_has_subcommand("help"));
    EXPECT_FALSE(graph_has_subcommand("Expand"));
}

}  // namespace
}  // namespace tolv::cli
