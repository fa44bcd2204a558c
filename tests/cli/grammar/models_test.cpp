#include <gtest/gtest.h>

#include "cli/grammar/root.h"

namespace tolv::cli {
namespace {

std::variant<Cli, ParseError> parse_words(std::vector<std::string> words) {
    words.insert(words.begin(), "tolv");
    return cli_try_parse(words);
}

std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

Models models(ModelsCommand command) {
    return Models{std::move(command)};
}

TEST(ModelsGrammarTest, CommandLinesGiveTheRecord) {
    struct Case {
        std::vector<std::string> words;
        Models expected;
    };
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
        auto outcome = parse_words(c.words);
        if (auto* error = std::get_if<ParseError>(&outcome)) {
            ADD_FAILURE() << error->message;
            continue;
        }
        const auto* record = std::get_if<Models>(&std::get<Cli>(outcome).command);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->command.has_value(), c.expected.command.has_value());
        EXPECT_TRUE(*record == c.expected);
    }
}

TEST(ModelsGrammarTest, BadCommandLinesAreRefused) {
    struct Case {
        std::vector<std::string> words;
        ErrorKind kind;
        std::string first_line;
        std::vector<std::string> invalid_args;
    };
    const Case cases[] = {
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
        SCOPED_TRACE(testing::PrintToString(c.words));
        auto outcome = parse_words(c.words);
        const auto* error = std::get_if<ParseError>(&outcome);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->kind, c.kind);
        EXPECT_EQ(first_line(error->message), c.first_line);
        EXPECT_EQ(error->invalid_args, c.invalid_args);
    }
}

TEST(ModelsGrammarTest, HasSubcommandKnowsTheThreeNames) {
    for (const char* name : {"status", "download", "reindex"}) {
        EXPECT_TRUE(models_has_subcommand(name)) << name;
    }
    for (const char* name : {"help", "Status", "", "check"}) {
        EXPECT_FALSE(models_has_subcommand(name)) << name;
    }
}

TEST(ModelsGrammarTest, HelpListsTheSubcommandsAndTheirFlags) {
    auto outcome = parse_words({"models", "--help"});
    const auto* help = std::get_if<ParseError>(&outcome);
    ASSERT_NE(help, nullptr);
    for (const char* text :
         {"Show model status (default)", "Download the embedding model", "Rebuild the search index"}) {
        EXPECT_NE(help->message.find(text), std::string::npos) << text << "\n" << help->message;
    }
    auto download = parse_words({"models", "download", "--help"});
    const auto* download_help = std::get_if<ParseError>(&download);
    ASSERT_NE(download_help, nullptr);
    EXPECT_NE(download_help->message.find("-f, --force"), std::string::npos) << download_help->message;
    EXPECT_NE(download_help->message.find("Force reinstall"), std::string::npos);
}

}  // namespace
}  // namespace tolv::cli
