#include "commands/graph/args.h"

#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"
#include "fake_server/fake_server.h"
#include "support/run_line.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

TEST(GraphGrammarTest, VerbLinesGiveTheirRecords) {
    const std::pair<Argv, GraphExpandArgs> expands[] = {
        {{"graph", "expand", "M1"}, GraphExpandArgs{"M1", 1, 20}},
        {{"graph", "expand", "M1", "--depth", "0", "-n", "0"}, GraphExpandArgs{"M1", 0, 0}},
        {{"g", "expand", "--depth", "3", "--limit", "7", "M2"}, GraphExpandArgs{"M2", 3, 7}},
    };
    for (const auto& [args, expected] : expands) {
        EXPECT_EQ(parse_verb(args, read_graph_expand), expected) << shown(args);
    }
    const std::pair<Argv, GraphEvolvesArgs> evolves[] = {
        {{"graph", "evolves", "M1"}, GraphEvolvesArgs{"M1", 20}},
        {{"graph", "evolves", "M1", "-n", "5"}, GraphEvolvesArgs{"M1", 5}},
    };
    for (const auto& [args, expected] : evolves) {
        EXPECT_EQ(parse_verb(args, read_graph_evolves), expected) << shown(args);
    }
}

TEST(GraphGrammarTest, TheVerbIsOptionalForTheParser) {
    for (const Argv& args : {Argv{"graph"}, Argv{"g"}}) {
        const auto line = parse_line(args);
        ASSERT_TRUE(line) << shown(args);
        EXPECT_EQ(line->command_path, Argv{"graph"}) << shown(args);
    }
}

TEST(GraphGrammarTest, RefusedCommandLines) {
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
        {{"graph", "Expand", "M1"},
         ErrorKind::InvalidSubcommand,
         "error: unrecognized subcommand 'Expand'",
         {"Expand"}},
    };
    for (const auto& c : cases) {
        expect_refusal(c);
    }
    EXPECT_EQ(parse_error({"graph", "help"}).kind, ErrorKind::DisplayHelp);
}

TEST(GraphGrammarTest, HelpShowsTheDefaults) {
    const std::string expand = help_text({"graph", "expand", "--help"});
    EXPECT_NE(expand.find("[default: 1]"), std::string::npos) << expand;
    EXPECT_NE(expand.find("[default: 20]"), std::string::npos) << expand;
    const std::string evolves = help_text({"graph", "evolves", "--help"});
    EXPECT_NE(evolves.find("[default: 20]"), std::string::npos) << evolves;
}

TEST(GraphRunTest, WithoutAVerbPrintsTheUsageLine) {
    const std::pair<Argv, std::string> cases[] = {
        {{"graph"}, "usage: tolv graph <expand|evolves>\n"},
        {{"g", "--json"}, "usage: tolv graph <expand|evolves>\n"},
        {{"g", "expand", "M1"}, "error: tolv graph expand is not available in this build yet\n"},
        {{"graph", "evolves", "M1"}, "error: tolv graph evolves is not available in this build yet\n"},
    };
    for (const auto& [args, err] : cases) {
        test::FakeServer server;
        const auto result = test::run_against(server, args);
        EXPECT_EQ(result.err, err) << shown(args);
        EXPECT_EQ(result.out, "") << shown(args);
        EXPECT_EQ(result.code, 1) << shown(args);
        EXPECT_TRUE(server.requests().empty()) << shown(args);
    }
}

}  // namespace
}  // namespace tolv::cli
