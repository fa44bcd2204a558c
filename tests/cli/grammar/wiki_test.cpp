/*
 * Covers the `wiki` grammar from words to records, the refusals, the help texts and the subcommand
 * name lookup. Most tests parse in-process through the shared grammar helpers and compare whole
 * Wiki records or ParseErrors. The last test runs the tolv program itself, to check the exit code
 * and what reaches each output stream.
 */
#include "cli/grammar/wiki.h"

#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"
#include "support/run_tolv.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

TEST(WikiGrammarTest, CommandLinesGiveRecords) {
    struct Case {
        Argv args;
        Wiki expected;
    };
    // Both `wiki` and its short form `w` give an empty record when no subcommand follows. `topics`
    // without -n must already carry the default of 20, so code that reads the record needs no
    // fallback of its own.
    const Case cases[] = {
        {{"wiki"}, Wiki{}},
        {{"w"}, Wiki{}},
        {{"wiki", "page", "topic", "12"}, Wiki{WikiPageArgs{"topic", "12"}}},
        {{"wiki", "page", "entity", "Ada Lovelace"}, Wiki{WikiPageArgs{"entity", "Ada Lovelace"}}},
        {{"w", "page", "crystal", "C1"}, Wiki{WikiPageArgs{"crystal", "C1"}}},
        {{"wiki", "export"}, Wiki{WikiExportArgs{}}},
        {{"wiki", "export", "out"}, Wiki{WikiExportArgs{"out"}}},
        {{"wiki", "topics"}, Wiki{WikiTopicsArgs{20}}},
        {{"wiki", "topics", "-n", "3"}, Wiki{WikiTopicsArgs{3}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_record<Wiki>(c.args), c.expected) << shown(c.args);
    }
}

TEST(WikiGrammarTest, RefusedCommandLines) {
    // A word outside a fixed set of values is InvalidValue, while text that fails to convert to a
    // number is ValueValidation. The kinds are matched with case, so 'Entity' is refused. The last
    // row shows that -n belongs to `topics` and isn't accepted on `wiki` itself.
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

TEST(WikiGrammarTest, WrongKindShowsThePossibleValuesAndATip) {
    const ParseError error = parse_error({"wiki", "page", "Entity", "X"});
    // The message is searched in pieces, so the text between the value list and the tip may change
    // without failing this test.
    EXPECT_NE(error.message.find("[possible values: entity, crystal, topic]"), std::string::npos) << error.message;
    EXPECT_NE(error.message.find("tip: a similar value exists: 'entity'"), std::string::npos) << error.message;
}

TEST(WikiGrammarTest, HelpShowsTheValuesAndDefaults) {
    const std::string page = help_text({"wiki", "page", "--help"});
    EXPECT_NE(page.find("[possible values: entity, crystal, topic]"), std::string::npos) << page;
    const std::string topics = help_text({"wiki", "topics", "--help"});
    EXPECT_NE(topics.find("[default: 20]"), std::string::npos) << topics;
}

TEST(WikiGrammarTest, KnowsItsSubcommandNames) {
    for (const char* name : {"page", "export", "topics"}) {
        EXPECT_TRUE(wiki_has_subcommand(name)) << name;
    }
    // The lookup is exact in case, and `help` doesn't count as a wiki subcommand although the
    // parser offers it.
    for (const char* name : {"help", "Page", "list"}) {
        EXPECT_FALSE(wiki_has_subcommand(name)) << name;
    }
}

TEST(WikiEndToEndTest, WrongKindIsACommandLineError) {
    // A refused command line must exit with 2 and leave stdout empty, so that a script reading
    // stdout never takes an error for data. The hint about '<KIND>' is checked here on the
    // program's stderr.
    const auto result = tolv::test::run_tolv({"wiki", "page", "Entity", "X"});
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(first_line(result.err), "error: invalid value 'Entity' for '<KIND>'") << result.err;
    EXPECT_NE(result.err.find("[possible values: entity, crystal, topic]"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("tip: a similar value exists: 'entity'"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("hint: '<KIND>' isn't valid in this command."), std::string::npos) << result.err;
}

}  // namespace
}  // namespace tolv::cli
