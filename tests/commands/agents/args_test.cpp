/*
 * Checks how `agents` command lines become argument records, refusals and help texts. The record
 * tests compare whole records: parse_verb runs a line through a read_record reader for the
 * expected type, while parse_line gives the chosen command path, which a record alone does not
 * carry. Refusals are tabled as cases for expect_refusal, and help is compared as text. The last
 * test goes through run_tolv instead and looks at the exit code and both output streams.
 */
#include "commands/agents/args.h"

#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"
#include "support/run_tolv.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

// Sets the id and leaves the other fields at their defaults. Since the tests compare whole
// records, a flag that filled the wrong field, or a field filled without its flag, would break the
// equality.
AgentsWriteArgs write_args(std::string id) {
    AgentsWriteArgs args;
    args.id = std::move(id);
    return args;
}

TEST(AgentsGrammarTest, CommandLinesGiveTheRecord) {
    // Two sources of tags stay apart at this stage: each --tag adds one entry to tags in the order
    // given, while --tags is kept as the raw string "c,d". Splitting at commas is not the
    // grammar's work.
    AgentsWriteArgs tagged = write_args("designer");
    tagged.tags = {"a", "b"};
    tagged.tags_csv = "c,d";
    AgentsWriteArgs brief = write_args("designer");
    brief.instructions = "brief";
    AgentsWriteArgs full = write_args("designer");
    full.display_name = "Design Agent";
    full.role = "reviewer";
    full.default_space = "design";
    full.source_app = "editor";
    full.host_agent_id = "host-1";
    // The spaces are kept on purpose: values leave the grammar untrimmed, so any trimming belongs
    // to the command that uses the record.
    full.description = " spaced ";
    full.instructions = "";
    AgentsWriteArgs upsert = write_args("designer");
    upsert.role = "reviewer";

    // enroll, set and upsert share one record; the verb chosen tells them apart.
    struct WriteCase {
        Argv words;
        std::string verb;
        AgentsWriteArgs expected;
    };
    // --instructions and --rules fill the same field, so both `set` lines with "brief" expect the
    // same record. In the long enroll line the id comes after all the flags, which shows that a
    // positional need not come first.
    const WriteCase writes[] = {
        {{"agents", "enroll", "designer", "--tag", "a", "--tag", "b", "--tags", "c,d"}, "enroll", tagged},
        {{"agents", "set", "designer"}, "set", write_args("designer")},
        {{"agents", "set", "designer", "--instructions", "brief"}, "set", brief},
        {{"agents", "set", "designer", "--rules", "brief"}, "set", brief},
        {{"agents", "enroll", "--name", "Design Agent", "--role", "reviewer", "--default-space", "design",
          "--source-app", "editor", "--host-agent-id", "host-1", "--description", " spaced ", "--rules", "",
          "designer"},
         "enroll",
         full},
        {{"agents", "upsert", "designer", "--role", "reviewer"}, "upsert", upsert},
    };
    for (const auto& c : writes) {
        EXPECT_EQ(parse_verb(c.words, read_record<AgentsWriteArgs>), c.expected) << shown(c.words);
        const auto line = parse_line(c.words);
        // Must be ASSERT, not EXPECT: the next line dereferences the result, which would be empty
        // if the line did not parse.
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->command_path, (Argv{"agents", c.verb})) << shown(c.words);
    }

    EXPECT_EQ(parse_verb({"agents", "show", "designer"}, read_record<AgentsShowArgs>),
              AgentsShowArgs{"designer"});
    // --force, --yes and -y all set the one bool, and the flag may stand before or after the id.
    // Without any of them the line still parses, with false; refusing an unconfirmed delete is
    // left to the command.
    const std::pair<Argv, AgentsDeleteArgs> deletes[] = {
        {{"agents", "delete", "designer"}, {"designer", false}},
        {{"agents", "delete", "designer", "--force"}, {"designer", true}},
        {{"agents", "delete", "designer", "--yes"}, {"designer", true}},
        {{"agents", "delete", "-y", "designer"}, {"designer", true}},
    };
    for (const auto& [words, expected] : deletes) {
        EXPECT_EQ(parse_verb(words, read_record<AgentsDeleteArgs>), expected) << shown(words);
    }
    EXPECT_EQ(parse_verb({"agents", "export", "designer"}, read_record<AgentsExportArgs>),
              (AgentsExportArgs{"designer", std::nullopt}));
    // The path is kept as typed, with "../" unresolved; without --out the field is nullopt, not an
    // empty string.
    EXPECT_EQ(
        parse_verb({"agents", "export", "designer", "--out", "../card.json"}, read_record<AgentsExportArgs>),
        (AgentsExportArgs{"designer", "../card.json"}));
    EXPECT_EQ(parse_verb({"agents", "import", "card.json"}, read_record<AgentsImportArgs>),
              (AgentsImportArgs{"card.json", false}));
    // --json is accepted after the verb but leaves no trace in the import record: only --force
    // turns the bool to true.
    EXPECT_EQ(parse_verb({"agents", "import", "card.json", "--force", "--json"}, read_record<AgentsImportArgs>),
              (AgentsImportArgs{"card.json", true}));

    // Without a verb nothing is chosen: the family lists.
    const auto alone = parse_line({"agents"});
    ASSERT_TRUE(alone.has_value());
    // The path holds just the family name. No "list" is filled in by the parser, so code that
    // dispatches on the path has to handle the bare family itself.
    EXPECT_EQ(alone->command_path, Argv{"agents"});
}

TEST(AgentsGrammarTest, BadCommandLinesAreRefused) {
    // Each case gives the words, the error kind, the headline and the names concerned. A missing
    // positional is named by its placeholder, a known flag together with its value name, and an
    // unknown flag or verb as typed. --role may be given once, unlike --tag, and --name at the end
    // of the line has no word left to take as its value. --out is refused under `show` although
    // `export` takes it, because flags belong to their verb.
    const RefusalCase cases[] = {
        {{"agents", "enroll"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:",
         {"<ID>"}},
        {{"agents", "import"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:",
         {"<FILE>"}},
        {{"agents", "set", "d", "--role", "a", "--role", "b"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--role <ROLE>' cannot be used multiple times",
         {"--role <ROLE>"}},
        {{"agents", "set", "d", "--name"},
         ErrorKind::InvalidValue,
         "error: a value is required for '--name <DISPLAY_NAME>' but none was supplied",
         {"--name <DISPLAY_NAME>"}},
        {{"agents", "show", "d", "--out", "f"},
         ErrorKind::UnknownArgument,
         "error: unexpected argument '--out' found",
         {"--out"}},
        {{"agents", "remove"}, ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'remove'", {"remove"}},
        // The verbs are exactly the eight, in this letter case.
        {{"agents", "List"}, ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'List'", {"List"}},
    };
    for (const auto& c : cases) {
        expect_refusal(c);
    }
}

TEST(AgentsGrammarTest, HelpTexts) {
    const std::string help = help_text({"agents", "--help"});
    // rfind with position 0 can match only at the very start, so a result of 0 means that the help
    // begins with this text, not merely that it contains it.
    EXPECT_EQ(help.rfind("Named agent identities consumed by Context Bundle.\n\nEnroll a new identity with "
                         "`enroll` (create-only), edit an enrolled one with `set`, and move an identity "
                         "between machines with `export`/`import`.\n",
                         0),
              0u)
        << help;
    EXPECT_EQ(help.find("upsert"), std::string::npos);
    // The two leading spaces tie each piece to an indented entry of the command list; the bare
    // words "set" and "export" also occur in the introduction above it.
    expect_in_order(help, {"Commands:\n", "  list", "List agent identities (default)", "  show", "  enroll", "  set",
                           "  delete", "  export", "  import", "  help"});

    const std::string enroll_help = help_text({"agents", "enroll", "--help"});
    EXPECT_NE(enroll_help.find("Use `set` to edit an enrolled identity.\n\nExample: tolv agents enroll "
                               "designer --name \"Design Agent\" --role reviewer\n"),
              std::string::npos)
        << enroll_help;
    EXPECT_NE(enroll_help.find("[aliases: --instructions]"), std::string::npos);

    // -h and --help differ: the short form leaves out the example, and the long form of the same
    // verb must have it.
    const std::string set_help = help_text({"agents", "set", "-h"});
    EXPECT_EQ(set_help.find("Example:"), std::string::npos) << set_help;
    const std::string set_long_help = help_text({"agents", "set", "--help"});
    EXPECT_NE(set_long_help.find("other fields are preserved.\n\nExample: tolv agents set designer --role reviewer "
                                 "--default-space design\n"),
              std::string::npos)
        << set_long_help;

    const std::string delete_help = help_text({"agents", "delete", "--help"});
    EXPECT_NE(delete_help.find("[aliases: --force]"), std::string::npos) << delete_help;
}

// Hiding a verb from the help must not remove it from the grammar. The upsert run is not required
// to succeed, only to end with a code other than 2 and without a "hint:" on stderr.
TEST(AgentsGrammarEndToEnd, HelpHidesUpsertWhichStillParses) {
    const auto help = tolv::test::run_tolv({"agents", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("Enroll a new identity with `enroll`"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("upsert"), std::string::npos);

    const auto upsert = tolv::test::run_tolv({"agents", "upsert", "d"});
    EXPECT_NE(upsert.code, 2) << upsert.err;
    EXPECT_EQ(upsert.err.find("hint:"), std::string::npos) << upsert.err;
}

}  // namespace
}  // namespace tolv::cli
