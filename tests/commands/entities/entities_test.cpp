/*
 * Checks the `entities` command line at two levels. The grammar tests hand word lists straight to
 * the parser and compare the record it fills or the error it raises, with no command being run.
 * The last two tests run the command line itself and look at exit code, stdout and stderr.
 * Accepted and refused lines sit in tables walked by a loop, so a new case is a new row, and the
 * words are streamed into record failures to tell rows apart.
 */
#include "commands/entities/args.h"

#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"
#include "fake_server/fake_server.h"
#include "support/run_line.h"
#include "support/run_tolv.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

TEST(EntitiesGrammarTest, VerbLinesGiveTheirRecords) {
    // The braces hold limit, then force. A bare verb gives 50 and false; 1 and 200 are the two
    // ends of the accepted range, so narrowing it fails here, while widening it fails in the
    // refusal table.
    const std::pair<Argv, EntityTimestampRepairArgs> repairs[] = {
        {{"entities", "repair-timestamps"}, EntityTimestampRepairArgs{50, false}},
        {{"e", "repair-timestamps", "-n", "1"}, EntityTimestampRepairArgs{1, false}},
        {{"entities", "repair-timestamps", "--limit", "200", "-f"}, EntityTimestampRepairArgs{200, true}},
    };
    for (const auto& [args, expected] : repairs) {
        EXPECT_EQ(parse_verb(args, read_record<EntityTimestampRepairArgs>), expected) << shown(args);
    }
    // `--force` takes no value, so in `--force E1` the word E1 is still the ID.
    const std::pair<Argv, EntityDeleteArgs> deletes[] = {
        {{"entities", "delete", "E1"}, EntityDeleteArgs{"E1", false}},
        {{"entities", "delete", "E1", "-f"}, EntityDeleteArgs{"E1", true}},
        {{"entities", "delete", "--force", "E1"}, EntityDeleteArgs{"E1", true}},
    };
    for (const auto& [args, expected] : deletes) {
        EXPECT_EQ(parse_verb(args, read_record<EntityDeleteArgs>), expected) << shown(args);
    }
    // The record holds source, then target, whatever the order typed: `--into B A --force` still
    // gives source A and target B. Swapping them would merge in the wrong direction.
    const std::pair<Argv, EntityMergeArgs> merges[] = {
        {{"entities", "merge", "A", "--into", "B"}, EntityMergeArgs{"A", "B", false}},
        {{"e", "merge", "--into", "B", "A", "--force"}, EntityMergeArgs{"A", "B", true}},
    };
    for (const auto& [args, expected] : merges) {
        EXPECT_EQ(parse_verb(args, read_record<EntityMergeArgs>), expected) << shown(args);
    }
}

TEST(EntitiesGrammarTest, RefusedCommandLines) {
    // 0 and 201 are the nearest values outside 1..=200, and the message names `--limit` even when
    // `-n` was typed. `merge A B` also lacks `--into`, but the surplus word B is what gets
    // reported. `-f --force` counts as one flag given twice.
    const RefusalCase cases[] = {
        {{"entities", "repair-timestamps", "-n", "0"},
         ErrorKind::ValueValidation,
         "error: invalid value '0' for '--limit <LIMIT>': 0 is not in 1..=200",
         {"--limit <LIMIT>"}},
        {{"entities", "repair-timestamps", "-n", "201"},
         ErrorKind::ValueValidation,
         "error: invalid value '201' for '--limit <LIMIT>': 201 is not in 1..=200",
         {"--limit <LIMIT>"}},
        {{"entities", "merge", "A", "B"}, ErrorKind::UnknownArgument, "error: unexpected argument 'B' found", {"B"}},
        {{"entities", "merge", "A"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:",
         {"--into <TARGET_ENTITY_ID>"}},
        {{"entities", "merge", "--into", "B"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:",
         {"<SOURCE_ID>"}},
        {{"entities", "delete"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:",
         {"<ID>"}},
        {{"entities", "rename", "E1"},
         ErrorKind::InvalidSubcommand,
         "error: unrecognized subcommand 'rename'",
         {"rename"}},
        {{"entities", "delete", "E1", "-f", "--force"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--force' cannot be used multiple times",
         {"--force"}},
    };
    for (const auto& c : cases) {
        expect_refusal(c);
    }
}

TEST(EntitiesGrammarTest, AloneShowsItsHelp) {
    for (const Argv& args : {Argv{"entities"}, Argv{"e"}}) {
        const ParseError error = parse_error(args);
        EXPECT_EQ(error.kind, ErrorKind::DisplayHelpOnMissingArgumentOrSubcommand) << shown(args);
        EXPECT_NE(error.message.find("Kdiredava entity lifecycle operations"), std::string::npos) << error.message;
        EXPECT_NE(error.message.find("repair-timestamps"), std::string::npos) << error.message;
    }
}

TEST(EntitiesGrammarTest, HelpShowsTheRepairDefault) {
    const std::string help = help_text({"entities", "repair-timestamps", "--help"});
    // The help text must agree with the 50 that a bare `repair-timestamps` parses to in the first
    // test.
    EXPECT_NE(help.find("[default: 50]"), std::string::npos) << help;
    EXPECT_NE(help.find("Maximum proven timestamp-wrapper entities in this repair wave"), std::string::npos) << help;
}

// To the parser a bare `e` is an error of the display-help kind, yet the command must end with 0
// and put the help on stdout, leaving stderr empty.
TEST(EntitiesEndToEndTest, AloneShowsHelpAndSucceeds) {
    const auto result = tolv::test::run_tolv({"e"});
    EXPECT_EQ(result.code, 0);
    EXPECT_NE(result.out.find("Kdiredava entity lifecycle operations"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
}

TEST(EntitiesRunTest, LimitOutOfRangeIsACommandLineError) {
    const auto result = tolv::test::run_line({"entities", "repair-timestamps", "-n", "0"});
    // A line the grammar refuses ends with 2, and the reason goes to stderr only.
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(first_line(result.err), "error: invalid value '0' for '--limit <LIMIT>': 0 is not in 1..=200")
        << result.err;
    EXPECT_NE(result.err.find("hint: '--limit <LIMIT>' isn't valid in this command."), std::string::npos) << result.err;
}

}  // namespace
}  // namespace tolv::cli
