// Command lines of `labels`: the records they read into, and the ones the parser refuses.
#include "commands/labels/args.h"

#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

// Each line is checked twice: parse_line must find the two-word command path, and parse_verb must
// read the expected record from the same arguments.
TEST(LabelsGrammarTest, CommandLinesGiveRecords) {
    // The record holds the label and then the plan; without `--apply` the plan stays empty.
    const std::pair<Argv, LabelDeleteArgs> deletes[] = {
        {{"labels", "delete", "L1"}, {"L1", {}}},
        {{"labels", "delete", "L1", "--apply", "P1"}, {"L1", "P1"}},
    };
    for (const auto& [args, expected] : deletes) {
        const auto line = parse_line(args);
        // Ends the test at once on failure, because `line` is dereferenced next.
        ASSERT_TRUE(line.has_value()) << shown(args);
        EXPECT_EQ(line->command_path, (std::vector<std::string>{"labels", "delete"})) << shown(args);
        EXPECT_EQ(parse_verb(args, read_record<LabelDeleteArgs>), expected) << shown(args);
    }
    // The fields are source label, target label and plan. The third row puts both options before
    // the label and still gives the same record as the second.
    const std::pair<Argv, LabelMergeArgs> merges[] = {
        {{"labels", "merge", "L1", "--into", "L2"}, {"L1", "L2", {}}},
        {{"labels", "merge", "L1", "--into", "L2", "--apply", "P1"}, {"L1", "L2", "P1"}},
        {{"labels", "merge", "--apply", "P1", "--into", "L2", "L1"}, {"L1", "L2", "P1"}},
    };
    for (const auto& [args, expected] : merges) {
        const auto line = parse_line(args);
        ASSERT_TRUE(line.has_value()) << shown(args);
        EXPECT_EQ(line->command_path, (std::vector<std::string>{"labels", "merge"})) << shown(args);
        EXPECT_EQ(parse_verb(args, read_record<LabelMergeArgs>), expected) << shown(args);
    }
}

// A second `--apply` is refused even though its value differs, so neither plan silently wins.
// `--apply` at the end of the line counts as an invalid value, not as a missing argument, while a
// merge without `--into` does lack a required one.
TEST(LabelsGrammarTest, RefusedCommandLines) {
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

// With nothing after it, `labels` gives the help text as the error's message, whereas `labels
// --json` above is a missing subcommand. Only the description is searched for, so other help text
// may change freely.
TEST(LabelsGrammarTest, AloneShowsItsHelp) {
    const ParseError error = parse_error({"labels"});
    EXPECT_EQ(error.kind, ErrorKind::DisplayHelpOnMissingArgumentOrSubcommand);
    EXPECT_NE(error.message.find("Label lifecycle operations with preview-bound apply guards"), std::string::npos)
        << error.message;
}

}  // namespace
}  // namespace tolv::cli
