/*
 * Pins down the command line of the rules commands: the records that accepted words turn into, the
 * errors for refused ones, and the help. Everything stops at the parser, so no rule is read or
 * written. Records keep what was typed, spaces and out of range numbers included, which leaves
 * cleaning and range checks to the code that uses them.
 */
#include "commands/rules/args.h"

#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

TEST(RulesGrammarTest, CommandLinesGiveTheRecord) {
    // Fields not set here keep the defaults of the struct, so the comparison also requires the
    // parser to leave the same values when an option is absent.
    RulesUpsertArgs only_id;
    only_id.id = "r1";
    EXPECT_EQ(parse_verb({"rules", "upsert", "r1"}, read_record<RulesUpsertArgs>), only_id);

    // The id stands between the options and keeps its spaces. --tag may be repeated, and its "a,
    // b" stays one tag; the text of --tags is kept unsplit, with its empty item. A body and a body
    // file together pass the parser.
    RulesUpsertArgs full;
    full.id = " r1 ";
    full.title = "T";
    full.body = "b";
    full.body_file = "../b.md";
    full.scope = "agent";
    full.status = "draft";
    full.agent_profile_id = " bot ";
    full.space_id = "S 1";
    full.priority = -5;
    full.tags = {"a, b", "a"};
    full.tags_csv = "c,,b";
    EXPECT_EQ(parse_verb({"rules", "upsert", "--title", "T", "--body", "b", "--body-file", "../b.md", "--scope",
                          "agent", "--status", "draft", " r1 ", "--agent", " bot ", "--space-id", "S 1",
                          "--priority=-5", "--tag", "a, b", "--tag", "a", "--tags", "c,,b"},
                         read_record<RulesUpsertArgs>),
              full);
    RulesUpsertArgs high = only_id;
    // Above the 0-100 named in the help, just as -5 is below it; the parser accepts both.
    high.priority = 150;
    high.space = "Research";
    EXPECT_EQ(parse_verb({"rules", "upsert", "r1", "--priority", "150", "--space", "Research"},
                         read_record<RulesUpsertArgs>),
              high);

    EXPECT_EQ(parse_verb({"rules", "list"}, read_record<RulesListArgs>), RulesListArgs{});
    // --json does not appear in the record, which holds the scope and the archived flag alone.
    EXPECT_EQ(parse_verb({"rules", "list", "--scope", "space", "--all", "--json"}, read_record<RulesListArgs>),
              (RulesListArgs{"space", true}));
    EXPECT_EQ(parse_verb({"rules", "show", " r1"}, read_record<RulesShowArgs>), RulesShowArgs{" r1"});
    // --yes, -y and --force set the same flag, before or after the id.
    const std::pair<Argv, RulesDeleteArgs> deletes[] = {
        {{"rules", "delete", "r1"}, {"r1", false}},
        {{"rules", "delete", "r1", "--force"}, {"r1", true}},
        {{"rules", "delete", "--yes", "r1"}, {"r1", true}},
        {{"rules", "delete", "r1", "-y"}, {"r1", true}},
    };
    for (const auto& [words, expected] : deletes) {
        EXPECT_EQ(parse_verb(words, read_record<RulesDeleteArgs>), expected) << shown(words);
    }
}

TEST(RulesGrammarTest, BadCommandLinesAreRefused) {
    // Choices are matched with their case, so Global is not global. A word outside a fixed list is
    // InvalidValue, whereas text that fails to parse as a number is ValueValidation. rules list
    // knows no --space option, although space is a valid value for its --scope. The optional fifth
    // text is the list of possible values shown with the error.
    expect_refusals({
        {{"rules", "upsert", "r1", "--scope", "Global"},
         ErrorKind::InvalidValue,
         "error: invalid value 'Global' for '--scope <SCOPE>'",
         {"--scope <SCOPE>"},
         "[possible values: global, agent, space]"},
        {{"rules", "list", "--scope", "Global"},
         ErrorKind::InvalidValue,
         "error: invalid value 'Global' for '--scope <SCOPE>'",
         {"--scope <SCOPE>"}},
        {{"rules", "upsert", "r1", "--status", "Active"},
         ErrorKind::InvalidValue,
         "error: invalid value 'Active' for '--status <STATUS>'",
         {"--status <STATUS>"},
         "[possible values: draft, active, archived]"},
        {{"rules", "upsert", "r1", "--priority", "high"},
         ErrorKind::ValueValidation,
         "error: invalid value 'high' for '--priority <PRIORITY>': invalid digit found in string",
         {"--priority <PRIORITY>"}},
        // A negative number must be joined to its option.
        {{"rules", "upsert", "r1", "--priority", "-5"},
         ErrorKind::InvalidValue,
         "error: a value is required for '--priority <PRIORITY>' but none was supplied",
         {"--priority <PRIORITY>"}},
        {{"rules", "upsert", "r1", "--space", "a", "--space-id", "b"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--space-id <SPACE_ID>' cannot be used with '--space <SPACE>'",
         {"--space-id <SPACE_ID>"}},
        {{"rules", "upsert", "r1", "--title", "a", "--title", "b"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--title <TITLE>' cannot be used multiple times",
         {"--title <TITLE>"}},
        {{"rules", "show"}, ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:", {"<ID>"}},
        {{"rules", "delete", "--yes"}, ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:", {"<ID>"}},
        {{"rules", "review", "now"}, ErrorKind::UnknownArgument, "error: unexpected argument 'now' found", {"now"}},
        {{"rules", "show", "a", "b"}, ErrorKind::UnknownArgument, "error: unexpected argument 'b' found", {"b"}},
        {{"rules", "list", "--space", "x"},
         ErrorKind::UnknownArgument,
         "error: unexpected argument '--space' found",
         {"--space"}},
    });
}

TEST(RulesGrammarTest, HelpShowsDefaultsAndAliases) {
    const std::string upsert = help_text({"rules", "upsert", "--help"});
    // The texts are listed in the order of the help, so moving an option means moving it here too.
    // The value name of --agent is AGENT_PROFILE_ID, after the field it fills, and the defaults
    // for scope, status and priority are shown to the user.
    expect_in_order(upsert, {"<ID>", "Stable rule id", "--title <TITLE>", "--body <BODY>",
                             "--body-file <BODY_FILE>", "Read rule body from a file", "--scope <SCOPE>",
                             "[default: global]", "--status <STATUS>", "[default: active]",
                             "--agent <AGENT_PROFILE_ID>", "Agent identity id", "--space <SPACE>",
                             "--space-id <SPACE_ID>", "Exact stored Space ID", "--priority <PRIORITY>",
                             "0-100, higher first", "[default: 50]", "--tag <TAGS>", "Repeatable tag",
                             "--tags <TAGS_CSV>", "Comma-separated tags"});
    const std::string del = help_text({"rules", "delete", "--help"});
    // --force is shown as an alias of --yes and not as an option of its own, which agrees with the
    // shared flag in the delete records above.
    expect_in_order(del, {"-y, --yes", "Delete without interactive confirmation", "[aliases: --force]"});
    expect_in_order(help_text({"rules", "list", "--help"}), {"--scope <SCOPE>", "--all", "Include archived rules"});
}

}  // namespace
}  // namespace tolv::cli
