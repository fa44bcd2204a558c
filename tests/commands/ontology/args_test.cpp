/*
 * Checks the command-line grammar of the ontology family without running handlers, then runs the
 * bare family command once against a fake server. Accepted lines are parsed twice over: parse_verb
 * with read_record gives the typed record that a handler would get, and parse_line gives the
 * command path that tells which verb was chosen. Refused lines are matched by error kind and by
 * the start of the message. Rules that need more than the grammar, such as a Space ID for the
 * space scope, are shown here as accepted.
 */
#include "commands/ontology/args.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <tuple>

#include "cli/grammar/grammar_test_support.h"
#include "fake_server/run_against.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

TEST(OntologyGrammarTest, CommandLinesGiveTheRecord) {
    const std::pair<Argv, OntologyShowArgs> show[] = {
        {{"ontology", "show"}, {std::nullopt}},
        {{"ontology", "show", "--space-id", "sp-1"}, {"sp-1"}},
    };
    for (const auto& [args, expected] : show) {
        EXPECT_EQ(parse_verb(args, read_record<OntologyShowArgs>), expected) << shown(args);
    }
    // Words stay separate as typed, so three arguments give three entries and one quoted phrase
    // gives a single entry with its space inside. Joining them into a sentence is not the
    // grammar's work.
    const std::pair<Argv, OntologyDraftArgs> draft[] = {
        {{"ontology", "draft", "antibody", "discovery", "lab"}, {{"antibody", "discovery", "lab"}, false}},
        // --apply after the words is the flag, not a word.
        {{"ontology", "draft", "antibody discovery", "--apply"}, {{"antibody discovery"}, true}},
    };
    for (const auto& [args, expected] : draft) {
        EXPECT_EQ(parse_verb(args, read_record<OntologyDraftArgs>), expected) << shown(args);
    }
    // Scope is a plain string that the grammar fills with "global" when the option is absent,
    // while an absent Space ID stays nullopt and so differs from an empty one.
    const std::pair<Argv, OntologyApplyArgs> apply[] = {
        {{"ontology", "apply", "--file", "patch.json"}, {"patch.json", "global", std::nullopt}},
        // The grammar leaves the Space ID that --scope space needs to the handler.
        {{"ontology", "apply", "--scope", "space", "--file", "p.json"}, {"p.json", "space", std::nullopt}},
        {{"ontology", "apply", "--file", "p.json", "--scope", "space", "--space-id", "s"}, {"p.json", "space", "s"}},
    };
    for (const auto& [args, expected] : apply) {
        EXPECT_EQ(parse_verb(args, read_record<OntologyApplyArgs>), expected) << shown(args);
    }
    // accept and dismiss share one record; the verb chosen tells them apart.
    const std::tuple<Argv, std::string, OntologyProposalIdArgs> proposal_ids[] = {
        {{"ontology", "accept", "prop-1"}, "accept", {"prop-1"}},
        {{"ontology", "dismiss", "prop-2"}, "dismiss", {"prop-2"}},
    };
    // The record holds just the ID and would be equal for both verbs, so the command path has to
    // be checked too.
    for (const auto& [args, verb, expected] : proposal_ids) {
        EXPECT_EQ(parse_verb(args, read_record<OntologyProposalIdArgs>), expected) << shown(args);
        const auto line = parse_line(args);
        // Stops the test before the optional is dereferenced on the next line.
        ASSERT_TRUE(line.has_value());
        // The outer parentheses keep the preprocessor from splitting the macro argument at the
        // comma inside the braces.
        EXPECT_EQ(line->command_path, (Argv{"ontology", verb})) << shown(args);
    }
    // Options may come in any order: --to before --from still fills the from field with "A" and
    // the to field with "B". Without --apply the last field is false, which leaves the run a
    // preview.
    const std::pair<Argv, OntologyRetypeArgs> retype[] = {
        {{"ontology", "retype", "--from", "Person", "--to", "Researcher"}, {"Person", "Researcher", false}},
        {{"ontology", "retype", "--to", "B", "--apply", "--from", "A"}, {"A", "B", true}},
    };
    for (const auto& [args, expected] : retype) {
        EXPECT_EQ(parse_verb(args, read_record<OntologyRetypeArgs>), expected) << shown(args);
    }
    // Without a verb nothing is chosen: the family shows the active Space's ontology.
    const std::pair<Argv, Argv> paths[] = {
        {{"ontology"}, {"ontology"}},
        {{"ontology", "proposals"}, {"ontology", "proposals"}},
        {{"ontology", "curator", "--json"}, {"ontology", "curator"}},
    };
    // The path holds subcommand names only, so the --json after curator does not show up in it.
    for (const auto& [args, path] : paths) {
        const auto line = parse_line(args);
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->command_path, path) << shown(args);
    }
}

TEST(OntologyGrammarTest, BadCommandLinesAreRefused) {
    // Each case gives the arguments, the error kind, the start of the message and the argument or
    // value that the message names. Values match by exact letter case, so "Global" is refused,
    // though the tip still offers "global". A repeated --space-id is a conflict; the last one does
    // not win.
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
        // The verbs are exactly the eight, in this letter case.
        {{"ontology", "list"}, ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'list'\n", {"list"}},
        {{"ontology", "Show"}, ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'Show'\n", {"Show"}},
    };
    for (const auto& c : cases) {
        expect_refusal_start(c);
    }
}

TEST(OntologyGrammarTest, HelpTexts) {
    const std::string help = help_text({"ontology", "apply", "--help"});
    EXPECT_NE(help.find("--scope <SCOPE>"), std::string::npos) << help;
    // The default and the allowed values are one run of help text, so a change to either, or to
    // their order, fails here.
    EXPECT_NE(help.find("[default: global] [possible values: global, space]"), std::string::npos);
    EXPECT_NE(help.find("a bare ontology patch or a {\"ontology\": ...} envelope"), std::string::npos);

    // The verbs must be listed in this order, with show first as the default. The two leading
    // spaces tie each name to its entry in the list, so the same word inside a description does
    // not match by mistake.
    expect_in_order(help_text({"ontology", "--help"}),
                    {"Commands:\n", "  show", "Show declared types with live entity coverage (default)", "  draft",
                     "  apply", "  proposals", "  accept", "  dismiss", "  retype", "  curator", "  help"});

    // `help` and a subcommand name show that subcommand's plain help.
    const std::string retype = help_text({"ontology", "help", "retype"});
    // A search from the end limited to position 0 succeeds only when the text starts with this
    // sentence.
    EXPECT_EQ(retype.rfind("Preview an entity retype migration; run it with --apply\n", 0), 0u) << retype;
}

// This goes through run_against_process, where the other test files run the command in process. An
// empty object as the reply is a valid answer: it means that no ontology is configured, and the
// run prints a hint and exits with 0.
TEST(OntologyFamilyEndToEnd, AloneShowsTheOntology) {
    test::FakeServer server;
    server.on("GET", "/settings/ontology", test::FakeReply::json(200, Json::object()));
    const auto run = test::run_against_process(server, {"ontology"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "No ontology configured. Your graph uses the standard entity types (0 entities).\n"
              "Draft one from a sentence about your work:\n"
              "  tolv ontology draft \"antibody discovery lab\"\n");
    EXPECT_EQ(run.code, 0);
    // The target proves that the bare family name reads the ontology just as a show would, with no
    // query added for a Space.
    EXPECT_EQ(server.only_request().target, "/settings/ontology");
}

}  // namespace
}  // namespace tolv::cli
