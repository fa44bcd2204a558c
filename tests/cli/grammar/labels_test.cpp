/*
 * Checks that `labels delete` and `labels merge` lines give the matching alternative of
 * LabelsCommand, and that malformed lines are refused with the right kind, text and arguments.
 * Both subcommands take an optional plan ID through `--apply`; without it that field stays `{}`.
 * Calling `labels` with nothing after it is tested separately, because it shows help instead of an
 * ordinary error.
 */
#include "cli/grammar/labels.h"

#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

TEST(LabelsGrammarTest, CommandLinesGiveRecords) {
    struct Case {
        Argv args;
        LabelsCommand expected;
    };
    // The order of options and label ID doesn't matter: the last row puts L1 at the end and must
    // give the same record as the row before it.
    const Case cases[] = {
        {{"labels", "delete", "L1"}, {LabelDeleteArgs{"L1", {}}}},
        {{"labels", "delete", "L1", "--apply", "P1"}, {LabelDeleteArgs{"L1", "P1"}}},
        {{"labels", "merge", "L1", "--into", "L2"}, {LabelMergeArgs{"L1", "L2", {}}}},
        {{"labels", "merge", "L1", "--into", "L2", "--apply", "P1"}, {LabelMergeArgs{"L1", "L2", "P1"}}},
        {{"labels", "merge", "--apply", "P1", "--into", "L2", "L1"}, {LabelMergeArgs{"L1", "L2", "P1"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_record<LabelsCommand>(c.args), c.expected) << shown(c.args);
    }
}

TEST(LabelsGrammarTest, RefusedCommandLines) {
    // A bare `--apply` is an invalid value, and a second one is a conflict; the later plan ID
    // doesn't silently win. With `--json` but no subcommand the line is an error, unlike plain
    // `labels`.
    const RefusalCase cases[] = {
        {{"labels", "delete", "L1", "--apply"},
         ErrorKind::InvalidValue,
         "error: a value is required for '--apply <PLAN_ID>' but none was supplied",
         {"--apply <PLAN_ID>"}},
        {{"labels", "merge", "L1", "--into", "L2", "-f"},
         ErrorKind::UnknownArgument,
         "error: unexpected argument '-f' found",
         {"-f"}},
        {{"labels", "merge", "L1"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:",
         {"--into <TARGET_LABEL_ID>"}},
        {{"labels", "delete", "L1", "--apply", "P1", "--apply", "P2"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--apply <PLAN_ID>' cannot be used multiple times",
         {"--apply <PLAN_ID>"}},
        {{"labels", "--json"},
         ErrorKind::MissingSubcommand,
         "error: 'tolv labels' requires a subcommand but one was not provided",
         {}},
        {{"labels", "rename"}, ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'rename'", {"rename"}},
    };
    for (const auto& c : cases) {
        expect_refusal(c);
    }
}

TEST(LabelsGrammarTest, AloneShowsItsHelp) {
    // The help arrives through the error path too, under a kind of its own.
    const ParseError error = parse_error({"labels"});
    EXPECT_EQ(error.kind, ErrorKind::DisplayHelpOnMissingArgumentOrSubcommand);
    EXPECT_NE(error.message.find("Label lifecycle operations with preview-bound apply guards"), std::string::npos)
        << error.message;
}

}  // namespace
}  // namespace tolv::cli
