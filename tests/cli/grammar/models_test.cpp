/*
 * Checks how `models` command lines become a Models record, which holds an optional subcommand
 * with its flags, and which lines are refused. Further tests cover the name lookup
 * models_has_subcommand and the help texts. A new subcommand or flag touches several of these
 * tests, since names, records and help are each checked on their own.
 */
#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

// Wraps a subcommand in the top-level record to keep the table rows short. A plain `Models{}`
// stands for no subcommand given.
Models models(ModelsCommand command) {
    return Models{std::move(command)};
}

TEST(ModelsGrammarTest, CommandLinesGiveTheRecord) {
    struct Case {
        std::vector<std::string> words;
        Models expected;
    };
    // Status holds its two flags in the order verify, force refresh, so `--force-refresh` alone
    // gives {false, true}. Bare `models` stays without a subcommand and isn't turned into Status,
    // though the help calls status the default.
    const Case cases[] = {
        {{"models"}, Models{}},
        {{"models", "status"}, models({ModelsCommand::Status{{false, false}}})},
        {{"models", "status", "--verify", "--force-refresh"}, models({ModelsCommand::Status{{true, true}}})},
        {{"models", "status", "--force-refresh"}, models({ModelsCommand::Status{{false, true}}})},
        {{"models", "download"}, models({ModelsCommand::Download{{false}}})},
        {{"models", "download", "-f"}, models({ModelsCommand::Download{{true}}})},
        {{"models", "download", "--force"}, models({ModelsCommand::Download{{true}}})},
        {{"models", "reindex", "--json"}, models({ModelsCommand::Reindex{}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        const Models record = parse_record<Models>(c.words);
        // Checked first so that a failure shows whether the subcommand itself was missing or
        // extra, which the comparison of whole records can't tell.
        EXPECT_EQ(record.command.has_value(), c.expected.command.has_value());
        EXPECT_TRUE(record == c.expected);
    }
}

TEST(ModelsGrammarTest, BadCommandLinesAreRefused) {
    // Flags belong to one subcommand: `--force` is refused after `reindex` and `--verify` after
    // `download`. `--verify` straight after `models` is refused too, so `status` must be typed to
    // use it.
    const RefusalCase cases[] = {
        {{"models", "reindex", "--force"},
         ErrorKind::UnknownArgument,
         "error: unexpected argument '--force' found",
         {"--force"}},
        {{"models", "download", "--verify"},
         ErrorKind::UnknownArgument,
         "error: unexpected argument '--verify' found",
         {"--verify"}},
        {{"models", "upgrade"}, ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'upgrade'", {"upgrade"}},
        {{"models", "--verify"},
         ErrorKind::UnknownArgument,
         "error: unexpected argument '--verify' found",
         {"--verify"}},
    };
    for (const auto& c : cases) {
        expect_refusal(c);
    }
}

TEST(ModelsGrammarTest, HasSubcommandKnowsTheThreeNames) {
    for (const char* name : {"status", "download", "reindex"}) {
        EXPECT_TRUE(models_has_subcommand(name)) << name;
    }
    // The lookup is exact: other letter case, an empty name and the `help` word all give false.
    for (const char* name : {"help", "Status", "", "check"}) {
        EXPECT_FALSE(models_has_subcommand(name)) << name;
    }
}

TEST(ModelsGrammarTest, HelpListsTheSubcommandsAndTheirFlags) {
    const std::string help = help_text({"models", "--help"});
    // The whole help text is printed on a miss, as the phrase alone wouldn't show what changed.
    for (const char* text :
         {"Show model status (default)", "Download the embedding model", "Rebuild the search index"}) {
        EXPECT_NE(help.find(text), std::string::npos) << text << "\n" << help;
    }
    const std::string download_help = help_text({"models", "download", "--help"});
    EXPECT_NE(download_help.find("-f, --force"), std::string::npos) << download_help;
    EXPECT_NE(download_help.find("Force reinstall"), std::string::npos);
}

}  // namespace
}  // namespace tolv::cli
