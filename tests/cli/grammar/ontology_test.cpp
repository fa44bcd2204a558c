#include <gtest/gtest.h>

#include "cli/grammar/root.h"

namespace tolv::cli {
namespace {

std::variant<Cli, ParseError> parse_words(std::vector<std::string> words) {
    words.insert(words.begin(), "tolv");
    return cli_try_parse(words);
}

Ontology ontology(OntologyCommand command) {
    return Ontology{std::move(command)};
}

TEST(OntologyGrammarTest, CommandLinesGiveTheRecord) {
    struct Case {
        std::vector<std::string> words;
        Ontology expected;
    };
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
        auto outcome = parse_words(c.words);
        if (auto* error = std::get_if<ParseError>(&outcome)) {
            ADD_FAILURE() << error->message;
            continue;
        }
        const auto* record = std::get_if<Ontology>(&std::get<Cli>(outcome).command);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->command.has_value(), c.expected.command.has_value());
        if (record->command) {
            EXPECT_EQ(record->command->value.index(), c.expected.command->value.index());
        }
        EXPECT_TRUE(*record == c.expected);
    }
}

TEST(OntologyGrammarTest, BadCommandLinesAreRefused) {
    struct Case {
        std::vector<std::string> words;
        ErrorKind kind;
        std::string message;  // from the start
        std::vector<std::string> invalid_args;
    };
    const Case cases[] = {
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
        SCOPED_TRACE(testing::PrintToString(c.words));
        auto outcome = parse_words(c.words);
        const auto* error = std::get_if<ParseError>(&outcome);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->kind, c.kind);
        EXPECT_EQ(error->message.substr(0, c.message.size()), c.message);
        EXPECT_EQ(error->invalid_args, c.invalid_args);
    }
}

TEST(OntologyGrammarTest, HasSubcommandKnowsTheEightNames) {
    for (const char* name : {"show", "draft", "apply", "proposals", "accept", "dismiss", "retype", "curator"}) {
        EXPECT_TRUE(ontology_has_subcommand(name)) << name;
    }
    for (const char* name : {"help", "Show", "", "list"}) {
        EXPECT_FALSE(ontology_has_subcommand(name)) << name;
    }
}

TEST(OntologyGrammarTest, HelpTexts) {
    auto outcome = parse_words({"ontology", "apply", "--help"});
    const auto* help = std::get_if<ParseError>(&outcome);
    ASSERT_NE(help, nullptr);
    EXPECT_NE(help->message.find("--scope <SCOPE>"), std::string::npos) << help->message;
    EXPECT_NE(help->message.find("[default: global] [possible values: global, space]"), std::string::npos);
    EXPECT_NE(help->message.find("a bare ontology patch or a {\"ontology\": ...} envelope"), std::string::npos);

    auto nested = parse_words({"ontology", "help", "retype"});
    const auto* retype = std::get_if<ParseError>(&nested);
    ASSERT_NE(retype, nullptr);
    EXPECT_EQ(retype->kind, ErrorKind::DisplayHelp);
    EXPECT_EQ(retype->message.rfind("Preview an entity retype migration; run it with --apply\n", 0), 0u)
        << retype->message;
}

}  // namespace
}  // namespace tolv::cli
