/*
 * Checks how `ontology` command lines become an Ontology record, which holds an optional
 * subcommand, and how bad lines are refused. Accepted lines are compared by presence, then by
 * alternative, then as whole records, so that a failure narrows down what differs. Refusals are
 * compared with the start of the message over several lines, because the argument names and
 * possible values come after the first one. The name lookup and the help texts have tests of their
 * own.
 */
#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

// Wraps a subcommand in the top-level record; `Ontology{}` in the table means that none was given.
Ontology ontology(OntologyCommand command) {
    return Ontology{std::move(command)};
}

TEST(OntologyGrammarTest, CommandLinesGiveTheRecord) {
    struct Case {
        std::vector<std::string> words;
        Ontology expected;
    };
    // Draft keeps its words as separate entries: three words give three, while one quoted phrase
    // gives a single entry with the blank inside. Apply fills in the scope "global" when none is
    // typed. Retype stores the source type before the target, whichever option comes first, so
    // `--to B --apply --from A` gives {"A", "B", true}.
    const Case cases[] = {
        {{"ontology"}, Ontology{}},
        {{"ontology", "show"}, ontology({OntologyCommand::Show{{std::nullopt}}})},
        {{"ontology", "show", "--space-id", "sp-1"}, ontology({OntologyCommand::Show{{"sp-1"}}})},
        {{"ontology", "draft", "antibody", "discovery", "lab"},
         ontology({OntologyCommand::Draft{{{"antibody", "discovery", "lab"}, false}}})},
        // --apply after the words is the flag, not a word.
        {{"ontology", "draft", "antibody discovery", "--apply"},
         ontology({OntologyCommand::Draft{{{"antibody discovery"}, true}}})},
        {{"ontology", "apply", "--file", "patch.json"},
         ontology({OntologyCommand::Apply{{"patch.json", "global", std::nullopt}}})},
        // The grammar leaves the Space ID that --scope space needs to the handler.
        {{"ontology", "apply", "--scope", "space", "--file", "p.json"},
         ontology({OntologyCommand::Apply{{"p.json", "space", std::nullopt}}})},
        {{"ontology", "apply", "--file", "p.json", "--scope", "space", "--space-id", "s"},
         ontology({OntologyCommand::Apply{{"p.json", "space", "s"}}})},
        {{"ontology", "proposals"}, ontology({OntologyCommand::Proposals{}})},
        {{"ontology", "accept", "prop-1"}, ontology({OntologyCommand::Accept{{"prop-1"}}})},
        {{"ontology", "dismiss", "prop-2"}, ontology({OntologyCommand::Dismiss{{"prop-2"}}})},
        {{"ontology", "retype", "--from", "Person", "--to", "Researcher"},
         ontology({OntologyCommand::Retype{{"Person", "Researcher", false}}})},
        {{"ontology", "retype", "--to", "B", "--apply", "--from", "A"},
         ontology({OntologyCommand::Retype{{"A", "B", true}}})},
        {{"ontology", "curator", "--json"}, ontology({OntologyCommand::Curator{}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        const Ontology record = parse_record<Ontology>(c.words);
        // Has to stop the test on a mismatch: the block below looks only at `record.command`
        // before it reads through both optionals.
        ASSERT_EQ(record.command.has_value(), c.expected.command.has_value());
        if (record.command) {
            // Accept and Dismiss both hold just an ID, so the index is what shows that the line
            // reached the right subcommand. On failure it also prints two numbers, where the
            // comparison of records only says false.
            EXPECT_EQ(record.command->value.index(), c.expected.command->value.index());
        }
        EXPECT_TRUE(record == c.expected);
    }
}

TEST(OntologyGrammarTest, BadCommandLinesAreRefused) {
    // Each text runs past the first line of the message where that matters: a missing argument is
    // named on the second line, and the possible values and the tip for `Global` follow on later
    // ones. The trailing line break makes sure that a name or value ends there and isn't just the
    // beginning of a longer one.
    const RefusalStartCase cases[] = {
        {{"ontology", "draft"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:\n  <MESSAGE>...\n",
         {"<MESSAGE>..."}},
        {{"ontology", "draft", "lab", "--dry-run"},
         ErrorKind::UnknownArgument,
         "error: unexpected argument '--dry-run' found\n",
         {"--dry-run"}},
        // The file is named by its option only.
        {{"ontology", "apply", "patch.json"},
         ErrorKind::UnknownArgument,
         "error: unexpected argument 'patch.json' found\n",
         {"patch.json"}},
        {{"ontology", "apply"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:\n  --file <FILE>\n",
         {"--file <FILE>"}},
        {{"ontology", "apply", "--file", "p.json", "--scope", "Global"},
         ErrorKind::InvalidValue,
         "error: invalid value 'Global' for '--scope <SCOPE>'\n  [possible values: global, space]\n\n  tip: a similar "
         "value exists: 'global'\n",
         {"--scope <SCOPE>"}},
        {{"ontology", "retype", "--from", "A"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:\n  --to <TO_TYPE>\n",
         {"--to <TO_TYPE>"}},
        {{"ontology", "accept"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:\n  <ID>\n",
         {"<ID>"}},
        {{"ontology", "show", "--space-id", "a", "--space-id", "b"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--space-id <SPACE_ID>' cannot be used multiple times\n",
         {"--space-id <SPACE_ID>"}},
        {{"ontology", "list"}, ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'list'\n", {"list"}},
    };
    for (const auto& c : cases) {
        expect_refusal_start(c);
    }
}

TEST(OntologyGrammarTest, HasSubcommandKnowsTheEightNames) {
    for (const char* name : {"show", "draft", "apply", "proposals", "accept", "dismiss", "retype", "curator"}) {
        EXPECT_TRUE(ontology_has_subcommand(name)) << name;
    }
    // `list` is refused as a subcommand above, so the lookup must not know it either; `Show` fails
    // on letter case.
    for (const char* name : {"help", "Show", "", "list"}) {
        EXPECT_FALSE(ontology_has_subcommand(name)) << name;
    }
}

TEST(OntologyGrammarTest, HelpTexts) {
    const std::string help = help_text({"ontology", "apply", "--help"});
    EXPECT_NE(help.find("--scope <SCOPE>"), std::string::npos) << help;
    // Searched as one string, so the default has to come right before the possible values.
    EXPECT_NE(help.find("[default: global] [possible values: global, space]"), std::string::npos);
    EXPECT_NE(help.find("a bare ontology patch or a {\"ontology\": ...} envelope"), std::string::npos);

    // `help` and a subcommand name show that subcommand's plain help.
    const std::string retype = help_text({"ontology", "help", "retype"});
    // Searching backwards from position 0 can match only at the very start, so the result is 0
    // when the help opens with this line and npos otherwise. A plain find would also accept the
    // line further down.
    EXPECT_EQ(retype.rfind("Preview an entity retype migration; run it with --apply\n", 0), 0u) << retype;
}

}  // namespace
}  // namespace tolv::cli
