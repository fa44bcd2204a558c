/*
 * Checks the wiki verbs at the parser, then in a run against a fake server, then through run_tolv.
 * The grammar tests turn an argument list into a record, a command path, an error or help text and
 * compare it with fixed values; table rows add the failing line through shown. A missing verb
 * passes the parser and is refused when the command runs, while a wrong value stops at parsing, so
 * the two end with different exit codes, 1 and 2.
 */
#include "commands/wiki/args.h"

#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"
#include "fake_server/fake_server.h"
#include "support/run_line.h"
#include "support/run_tolv.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

TEST(WikiGrammarTest, VerbLinesGiveTheirRecords) {
    const std::pair<Argv, WikiPageArgs> pages[] = {
        {{"wiki", "page", "topic", "12"}, WikiPageArgs{"topic", "12"}},
        {{"wiki", "page", "entity", "Ada Lovelace"}, WikiPageArgs{"entity", "Ada Lovelace"}},
        {{"w", "page", "crystal", "C1"}, WikiPageArgs{"crystal", "C1"}},
    };
    for (const auto& [args, expected] : pages) {
        EXPECT_EQ(parse_verb(args, read_record<WikiPageArgs>), expected) << shown(args);
    }
    // An export without a path must equal a default-built record, so leaving the path out stays
    // distinct from naming one such as "out".
    const std::pair<Argv, WikiExportArgs> exports[] = {
        {{"wiki", "export"}, WikiExportArgs{}},
        {{"wiki", "export", "out"}, WikiExportArgs{"out"}},
    };
    for (const auto& [args, expected] : exports) {
        EXPECT_EQ(parse_verb(args, read_record<WikiExportArgs>), expected) << shown(args);
    }
    // The 20 comes from the parser's default, which the help test also expects as "[default: 20]";
    // change both together.
    const std::pair<Argv, WikiTopicsArgs> topics[] = {
        {{"wiki", "topics"}, WikiTopicsArgs{20}},
        {{"wiki", "topics", "-n", "3"}, WikiTopicsArgs{3}},
    };
    for (const auto& [args, expected] : topics) {
        EXPECT_EQ(parse_verb(args, read_record<WikiTopicsArgs>), expected) << shown(args);
    }
}

// The alias "w" resolves to the full name in command_path, so code that picks a handler by path
// needs no case for it. WikiRunTest covers what a line without a verb then does.
TEST(WikiGrammarTest, TheVerbIsOptionalForTheParser) {
    for (const Argv& args : {Argv{"wiki"}, Argv{"w"}}) {
        const auto line = parse_line(args);
        // A fatal check, because the next line dereferences the result.
        ASSERT_TRUE(line) << shown(args);
        EXPECT_EQ(line->command_path, Argv{"wiki"}) << shown(args);
    }
}

TEST(WikiGrammarTest, RefusedCommandLines) {
    // Kinds are case-sensitive, so "Entity" is refused although "entity" is valid. The last row
    // shows that -n belongs to topics and isn't accepted on wiki itself.
    const RefusalCase cases[] = {
        {{"wiki", "page", "Entity", "X"},
         ErrorKind::InvalidValue,
         "error: invalid value 'Entity' for '<KIND>'",
         {"<KIND>"}},
        {{"wiki", "page", "entity"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:",
         {"<ID_OR_NAME>"}},
        {{"wiki", "export", "a", "b"}, ErrorKind::UnknownArgument, "error: unexpected argument 'b' found", {"b"}},
        {{"wiki", "topics", "-n", "x"},
         ErrorKind::ValueValidation,
         "error: invalid value 'x' for '--limit <LIMIT>': invalid digit found in string",
         {"--limit <LIMIT>"}},
        {{"wiki", "-n", "3"}, ErrorKind::UnknownArgument, "error: unexpected argument '-n' found", {"-n"}},
    };
    for (const auto& c : cases) {
        expect_refusal(c);
    }
}

// Looks at the parts of the message that follow its first line. "Entity" differs from a valid kind
// by one letter's case, close enough for the parser to offer a tip.
TEST(WikiGrammarTest, WrongKindShowsThePossibleValuesAndATip) {
    const ParseError error = parse_error({"wiki", "page", "Entity", "X"});
    EXPECT_NE(error.message.find("[possible values: entity, crystal, topic]"), std::string::npos) << error.message;
    EXPECT_NE(error.message.find("tip: a similar value exists: 'entity'"), std::string::npos) << error.message;
}

TEST(WikiGrammarTest, HelpShowsTheValuesAndDefaults) {
    const std::string page = help_text({"wiki", "page", "--help"});
    EXPECT_NE(page.find("[possible values: entity, crystal, topic]"), std::string::npos) << page;
    const std::string topics = help_text({"wiki", "topics", "--help"});
    EXPECT_NE(topics.find("[default: 20]"), std::string::npos) << topics;
}

TEST(WikiGrammarTest, KnowsExactlyItsVerbNames) {
    // The path ends at the verb: the positionals "topic" and "1" don't become part of it.
    const std::pair<Argv, Argv> known[] = {
        {{"wiki", "page", "topic", "1"}, {"wiki", "page"}},
        {{"wiki", "export"}, {"wiki", "export"}},
        {{"wiki", "topics"}, {"wiki", "topics"}},
    };
    for (const auto& [args, path] : known) {
        const auto line = parse_line(args);
        ASSERT_TRUE(line) << shown(args);
        EXPECT_EQ(line->command_path, path) << shown(args);
    }
    // "Page" is here to show that verb names, like kinds, must match in case.
    for (const char* name : {"Page", "list"}) {
        expect_refusal({{"wiki", name},
                        ErrorKind::InvalidSubcommand,
                        "error: unrecognized subcommand '" + std::string(name) + "'",
                        {name}});
    }
    // Help comes back through the error result with a kind of its own, not as a parsed line, so
    // callers must check the kind before treating it as a failure.
    EXPECT_EQ(parse_error({"wiki", "help"}).kind, ErrorKind::DisplayHelp);
}

// The usage line goes to stderr with exit code 1 and spells out "wiki" even when the alias was
// typed. Asking for --json changes nothing here.
TEST(WikiRunTest, WithoutAVerbPrintsTheUsageLine) {
    const std::pair<Argv, std::string> cases[] = {
        {{"wiki"}, "usage: tolv wiki <page|export|topics>\n"},
        {{"w", "--json"}, "usage: tolv wiki <page|export|topics>\n"},
    };
    for (const auto& [args, err] : cases) {
        // A new server for each row, so the empty request list speaks for that row alone.
        test::FakeServer server;
        const auto result = test::run_against(server, args);
        EXPECT_EQ(result.err, err) << shown(args);
        EXPECT_EQ(result.out, "") << shown(args);
        EXPECT_EQ(result.code, 1) << shown(args);
        EXPECT_TRUE(server.requests().empty()) << shown(args);
    }
}

TEST(WikiEndToEndTest, WrongKindIsACommandLineError) {
    const auto result = tolv::test::run_tolv({"wiki", "page", "Entity", "X"});
    // Parse errors exit with 2, unlike the 1 of a run without a verb.
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.out, "");
    // Compares the first line by itself because the possible values, the tip and the hint follow
    // it in the same output.
    EXPECT_EQ(first_line(result.err), "error: invalid value 'Entity' for '<KIND>'") << result.err;
    EXPECT_NE(result.err.find("[possible values: entity, crystal, topic]"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("tip: a similar value exists: 'entity'"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("hint: '<KIND>' isn't valid in this command."), std::string::npos) << result.err;
}

}  // namespace
}  // namespace tolv::cli
