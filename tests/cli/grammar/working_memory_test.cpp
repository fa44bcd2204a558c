/*
 * Covers the `working-memory` grammar, also written `wm`, by comparing whole WorkingMemory
 * records. Three options, --date, --space and --space-id, belong to the command as a whole and may
 * stand before or after a subcommand, but not in both places. Separate tests hold the refusals,
 * the help texts and the subcommand name lookup. The two small builders keep the expected records
 * short.
 */
#include "cli/grammar/working_memory.h"

#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

// Takes the command first because most rows set only that, while the record itself ends with it.
// An empty {} as the command means that no subcommand was given.
WorkingMemory wm(std::optional<WmCommand> command, std::optional<std::string> date = {},
                 std::optional<std::string> space = {}, std::optional<std::string> space_id = {}) {
    return WorkingMemory{std::move(date), std::move(space), std::move(space_id), std::move(command)};
}

// The three ways to supply text are independent fields, so a row can set several of them at once.
WmPatchArgs patch(std::string heading, std::optional<std::string> content = {},
                  std::optional<std::string> append_text = {}, bool stdin_flag = false) {
    return WmPatchArgs{std::move(heading), std::move(content), std::move(append_text), stdin_flag};
}

TEST(WorkingMemoryGrammarTest, CommandLinesGiveRecords) {
    struct Case {
        Argv args;
        WorkingMemory expected;
    };
    // Dates are kept as written, which is why "yesterday" parses here. `patch` accepts --content,
    // --append and --stdin together, so the grammar doesn't choose between them. The history limit
    // covers the full unsigned 32-bit range: 0 is accepted, and 4294967295 (2^32 - 1) is the
    // largest value.
    const Case cases[] = {
        {{"working-memory"}, wm({})},
        {{"wm"}, wm({})},
        {{"wm", "--date", "2024-05-01"}, wm({}, "2024-05-01")},
        {{"wm", "--date", "yesterday"}, wm({}, "yesterday")},
        {{"wm", "read"}, wm(WmRead{})},
        {{"wm", "--date", "2024-05-01", "read"}, wm(WmRead{}, "2024-05-01")},
        {{"wm", "read", "--date", "2024-05-01"}, wm(WmRead{}, "2024-05-01")},
        {{"wm", "edit"}, wm(WmEditArgs{})},
        {{"wm", "edit", "-m", "# Focus"}, wm(WmEditArgs{"# Focus"})},
        {{"wm", "edit", "--message", "x", "--space-id", "S1"}, wm(WmEditArgs{"x"}, {}, {}, "S1")},
        {{"wm", "patch", "--heading", "## Focus Areas"}, wm(patch("## Focus Areas"))},
        {{"wm", "patch", "--heading", "## A", "--content", "c", "--append", "t", "--stdin"},
         wm(patch("## A", "c", "t", true))},
        {{"wm", "history"}, wm(WmHistoryArgs{30})},
        {{"wm", "history", "-n", "0"}, wm(WmHistoryArgs{0})},
        {{"wm", "history", "--limit", "4294967295"}, wm(WmHistoryArgs{4294967295U})},
        {{"wm", "history", "--date", "2024-05-01"}, wm(WmHistoryArgs{30}, "2024-05-01")},
        {{"wm", "--space", "A", "--space-id", "B"}, wm({}, {}, "A", "B")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_record<WorkingMemory>(c.args), c.expected) << shown(c.args);
    }
}

TEST(WorkingMemoryGrammarTest, SubtreeOptionsLandOnTheCommandWhereverWritten) {
    // Each pair holds the same request with the shared options after the subcommand and before it.
    // The last pair also swaps the order of --space and --date and uses the other command name.
    const std::pair<Argv, Argv> same[] = {
        {{"wm", "history", "--space", "W"}, {"wm", "--space", "W", "history"}},
        {{"wm", "edit", "-m", "x", "--space-id", "S"}, {"wm", "--space-id", "S", "edit", "-m", "x"}},
        {{"wm", "patch", "--date", "D", "--heading", "H"}, {"wm", "--date", "D", "patch", "--heading", "H"}},
        {{"working-memory", "read", "--space", "W", "--date", "D"}, {"wm", "--date", "D", "--space", "W", "read"}},
    };
    for (const auto& [after, before] : same) {
        const WorkingMemory from_after = parse_record<WorkingMemory>(after);
        EXPECT_EQ(from_after, parse_record<WorkingMemory>(before)) << shown(after) << " vs " << shown(before);
        // Two records that had both lost their subcommand would still compare equal, so its
        // presence is checked separately.
        EXPECT_TRUE(from_after.command.has_value()) << shown(after);
    }
    // Comparing against a record built by hand shows that "W" lands in the space field, which the
    // pairwise comparison can't prove.
    const WorkingMemory history = parse_record<WorkingMemory>({"wm", "history", "--space", "W"});
    EXPECT_EQ(history, wm(WmHistoryArgs{30}, {}, "W"));
}

TEST(WorkingMemoryGrammarTest, RefusedCommandLines) {
    // `-n -1` and `--limit=-1` fail differently: a separate word that begins with "-" isn't taken
    // as the value, so the value counts as missing, while the form with "=" delivers -1 to the
    // range check. 4294967296 is one past the upper bound. A shared option given on both sides of
    // the subcommand is a repeat, so neither "A" nor "B" wins.
    const RefusalCase cases[] = {
        {{"wm", "patch"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:",
         {"--heading <HEADING>"}},
        {{"wm", "history", "-n", "-1"},
         ErrorKind::InvalidValue,
         "error: a value is required for '--limit <LIMIT>' but none was supplied",
         {"--limit <LIMIT>"}},
        {{"wm", "history", "--limit=-1"},
         ErrorKind::ValueValidation,
         "error: invalid value '-1' for '--limit <LIMIT>': -1 is not in 0..=4294967295",
         {"--limit <LIMIT>"}},
        {{"wm", "history", "-n", "4294967296"},
         ErrorKind::ValueValidation,
         "error: invalid value '4294967296' for '--limit <LIMIT>': 4294967296 is not in 0..=4294967295",
         {"--limit <LIMIT>"}},
        {{"wm", "history", "-n", "ten"},
         ErrorKind::ValueValidation,
         "error: invalid value 'ten' for '--limit <LIMIT>': invalid digit found in string",
         {"--limit <LIMIT>"}},
        {{"wm", "history", "-n", "1", "-n", "2"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--limit <LIMIT>' cannot be used multiple times",
         {"--limit <LIMIT>"}},
        {{"wm", "--space", "A", "history", "--space", "B"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--space <SPACE>' cannot be used multiple times",
         {"--space <SPACE>"}},
        {{"wm", "erase"}, ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'erase'", {"erase"}},
        {{"wm", "edit", "--date"},
         ErrorKind::InvalidValue,
         "error: a value is required for '--date <DATE>' but none was supplied",
         {"--date <DATE>"}},
        {{"wm", "-n", "5", "history"}, ErrorKind::UnknownArgument, "error: unexpected argument '-n' found", {"-n"}},
    };
    for (const auto& c : cases) {
        expect_refusal(c);
    }
}

TEST(WorkingMemoryGrammarTest, HelpShowsTheHistoryDefaultAndTheSubtreeOptions) {
    const std::string history = help_text({"wm", "history", "--help"});
    EXPECT_NE(history.find("[default: 30]"), std::string::npos) << history;
    // --space is declared for the whole command, yet the help of a subcommand has to list it too.
    EXPECT_NE(history.find("--space <SPACE>"), std::string::npos) << history;
    const std::string top = help_text({"working-memory", "--help"});
    EXPECT_NE(top.find("Working Memory \u2014 daily focus surface"), std::string::npos) << top;
    EXPECT_NE(top.find("Read working memory (default)"), std::string::npos) << top;
    EXPECT_NE(top.find("Read archived WM for YYYY-MM-DD"), std::string::npos) << top;
}

TEST(WorkingMemoryGrammarTest, KnowsItsSubcommandNames) {
    for (const char* name : {"read", "edit", "patch", "history"}) {
        EXPECT_TRUE(working_memory_has_subcommand(name)) << name;
    }
    // The empty string and the command's own short name must not pass as subcommands, and neither
    // may a name in the wrong case.
    for (const char* name : {"help", "Read", "", "wm"}) {
        EXPECT_FALSE(working_memory_has_subcommand(name)) << name;
    }
}

}  // namespace
}  // namespace tolv::cli
