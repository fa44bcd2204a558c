// The `spaces` grammar: what each verb's record holds for a command line, and the command lines it
// refuses.
#include "commands/spaces/args.h"

#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"

namespace tolv::cli {
namespace {

using namespace grammar_test;

// Runs each command line through the parser and compares the whole record it yields. Fields that a
// row leaves out of its expected record keep their defaults, so an option that also fills a field
// it should not touch fails the row. Each row needs at least two words, and the second must be the
// verb just as the command path spells it.
template <class Record>
void expect_cases(Record (*read)(const ArgMatches&), const std::vector<RecordCase<Record>>& cases) {
    for (const auto& c : cases) {
        const auto line = parse_line(c.args);
        // Stops this helper at a line that does not parse, before the optional is dereferenced
        // below; the rows after it are then not run.
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->command_path, (std::vector<std::string>{"spaces", c.args.at(1)})) << shown(c.args);
        EXPECT_TRUE(parse_verb(c.args, read) == c.expected) << shown(c.args);
    }
}

// An empty text is a value, not an absence: show with "" yields a reference holding "", and
// --space-id= yields an empty ID. A value that begins with a dash needs the equals form, as in
// --space-id=-odd; the refusals further down show the spaced form failing.
TEST(SpacesArgsTest, ShowAndDeleteNameOneSpaceEitherWay) {
    expect_cases<SpacesShowArgs>(read_record<SpacesShowArgs>,
                                 {
                                     {{"spaces", "show", "Team A"}, {.reference = "Team A"}},
                                     {{"spaces", "show", ""}, {.reference = ""}},
                                     {{"spaces", "show", "--space-id", ""}, {.space_id = ""}},
                                     {{"spaces", "show", "--space-id="}, {.space_id = ""}},
                                     {{"spaces", "show", "--space-id=-odd"}, {.space_id = "-odd"}},
                                 });
    // The purge option is a plain flag. Placed before "Old" it must not swallow that word as its
    // value, so both orders give the same record. The short -f sets the same field as --force.
    expect_cases<SpacesDeleteArgs>(
        read_record<SpacesDeleteArgs>,
        {
            {{"spaces", "delete", "Old", "-f", "--dry-run"}, {.reference = "Old", .force = true, .dry_run = true}},
            {{"spaces", "delete", "--purge-working-memory", "Old"}, {.reference = "Old", .purge_working_memory = true}},
            {{"spaces", "delete", "Old", "--purge-working-memory"}, {.reference = "Old", .purge_working_memory = true}},
            {{"spaces", "delete", "--space-id", "s1", "--force"}, {.space_id = "s1", .force = true}},
        });
}

// Values are neither split nor trimmed: "B,C" stays one shared space and " x " keeps its blanks. A
// repeated --share-with appends to its list in the order typed. --key and --id both fill space_id,
// and --rules and --instructions both fill instructions.
TEST(SpacesArgsTest, CreateAndUpdateKeepEveryValueAsTyped) {
    expect_cases<SpacesCreateArgs>(
        read_record<SpacesCreateArgs>,
        {
            {{"spaces", "create", "Research"}, {.name = "Research"}},
            {{"spaces", "create", "Research", "--key", "r", "--instructions", "Be brief", "--description", "d",
              "--icon", "i", "--share-with", "A", "--share-with", "B,C", "--share-with-id", " x ", "--retrieval-mode",
              "all"},
             {.name = "Research",
              .space_id = "r",
              .description = "d",
              .icon = "i",
              .instructions = "Be brief",
              .shared_space_ids = {"A", "B,C"},
              .shared_exact_space_ids = {" x "},
              .default_retrieval_mode = "all"}},
            {{"spaces", "create", "R", "--id", "r", "--rules", "x"}, {.name = "R", .space_id = "r", .instructions = "x"}},
        });
    // The clearing flags may stand beside additions and are kept in fields of their own.
    // --clear-aliases does not empty the list being parsed: aliases still holds "R&D" and "lab",
    // so the code that uses the record receives both wishes.
    expect_cases<SpacesUpdateArgs>(
        read_record<SpacesUpdateArgs>,
        {
            {{"spaces", "update", "Research"}, {.reference = "Research"}},
            {{"spaces", "update", "--space-id", "s1", "--clear-aliases", "--alias", "R&D", "--alias", "lab",
              "--remove-alias", "old", "--clear-shared", "--share-with", "Team", "--share-with-id", "t", "--name",
              "New", "--retrieval-mode", "shared"},
             {.space_id = "s1",
              .name = "New",
              .shared_space_ids = {"Team"},
              .shared_exact_space_ids = {"t"},
              .clear_shared = true,
              .aliases = {"R&D", "lab"},
              .remove_aliases = {"old"},
              .clear_aliases = true,
              .default_retrieval_mode = "shared"}},
        });
}

// Names and IDs land in separate fields, so later code can tell which kind was given: a positional
// source and --into on one side, source_space_id and target_space_id on the other.
TEST(SpacesArgsTest, MergeNamesBothSpacesEitherWay) {
    expect_cases<SpacesMergeArgs>(
        read_record<SpacesMergeArgs>,
        {
            {{"spaces", "merge", "Old", "--into", "New"}, {.source = "Old", .into = "New"}},
            {{"spaces", "merge", "--space-id", "s0", "--into-space-id", "s1", "-f", "--dry-run"},
             {.source_space_id = "s0", .target_space_id = "s1", .dry_run = true, .force = true}},
        });
}

// Each row gives a command line, the kind of error, its first line and the arguments it concerns.
// A space must be named one way, neither by both forms nor by none. Retrieval modes are matched by
// case, so "All" fails where "all" is accepted. --name may be given once, unlike the list options,
// and the word after enable is refused because that verb takes no positional argument.
TEST(SpacesArgsTest, RefusedCommandLines) {
    expect_refusals({
        {{"spaces", "show"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:",
         {"<REFERENCE>"}},
        {{"spaces", "show", "A", "--space-id", "s"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--space-id <SPACE_ID>' cannot be used with '<REFERENCE>'",
         {"--space-id <SPACE_ID>"}},
        {{"spaces", "show", "--space-id", "-odd"},
         ErrorKind::InvalidValue,
         "error: a value is required for '--space-id <SPACE_ID>' but none was supplied",
         {"--space-id <SPACE_ID>"}},
        {{"spaces", "create"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:",
         {"<NAME>"}},
        {{"spaces", "create", "R", "--retrieval-mode", "All"},
         ErrorKind::InvalidValue,
         "error: invalid value 'All' for '--retrieval-mode <DEFAULT_RETRIEVAL_MODE>'",
         {"--retrieval-mode <DEFAULT_RETRIEVAL_MODE>"}},
        {{"spaces", "update", "R", "--name", "a", "--name", "b"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--name <NAME>' cannot be used multiple times",
         {"--name <NAME>"}},
        {{"spaces", "merge", "Old"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:",
         {"--into <INTO>"}},
        {{"spaces", "merge", "Old", "--into", "A", "--into-space-id", "s"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--into-space-id <TARGET_SPACE_ID>' cannot be used with '--into <INTO>'",
         {"--into-space-id <TARGET_SPACE_ID>"}},
        {{"spaces", "enable", "now"}, ErrorKind::UnknownArgument, "error: unexpected argument 'now' found", {"now"}},
    });
}

// The texts must appear in the given order, so moving or renaming an option in the grammar breaks
// this. --rules is the name shown and --instructions its alias, although both parse alike. The
// reference is in square brackets because --space-id can replace it.
TEST(SpacesArgsTest, HelpShowsTheArgumentsInOrder) {
    expect_in_order(help_text({"spaces", "update", "--help"}),
                    {"Update a space profile", "[REFERENCE]", "--space-id <SPACE_ID>", "--name <NAME>",
                     "--description <DESCRIPTION>", "--icon <ICON>", "--rules <INSTRUCTIONS>",
                     "[aliases: --instructions]", "--share-with <SHARED_SPACE_IDS>",
                     "--share-with-id <SHARED_EXACT_SPACE_IDS>", "--clear-shared", "--alias <ALIASES>",
                     "--remove-alias <REMOVE_ALIASES>", "--clear-aliases",
                     "--retrieval-mode <DEFAULT_RETRIEVAL_MODE>", "[possible values: strict, shared, all]"});
    // The padding belongs to the expected text: five blanks after "list" and two after "disable"
    // start both descriptions in the same column.
    expect_in_order(help_text({"spaces", "--help"}),
                    {"  list     List spaces (default)", "  disable  Turn off memory spaces (only when no extra spaces remain)"});
}

}  // namespace
}  // namespace tolv::cli
