#include <gtest/gtest.h>

#include "cli/grammar/root.h"

namespace tolv::cli {
namespace {

std::variant<Cli, ParseError> parse_words(std::vector<std::string> words) {
    words.insert(words.begin(), "tolv");
    return cli_try_parse(words);
}

TEST(TuiGrammarTest, WordsArePassedThroughUnchanged) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> passthrough;
        std::optional<std::string> api;
        bool json = false;
    };
    const Case cases[] = {
        {{"tui"}, {}, {}},
        {{"tui", "--space", "X"}, {"--space", "X"}, {}},
        {{"tui", "--", "--help"}, {"--help"}, {}},
        {{"tui", "-V", "--api-key", "k"}, {"-V", "--api-key", "k"}, {}},
        // Before the first pass-through word the root's global options are still options.
        {{"tui", "--api-url", "U", "x"}, {"x"}, "U"},
        {{"tui", "--api", "U", "-j", "x"}, {"x"}, "U", true},
        // After it every word is passed through, "--" and the help flag included.
        {{"tui", "x", "--api-url", "U", "--json"}, {"x", "--api-url", "U", "--json"}, {}},
        {{"tui", "x", "--", "-h", "--help"}, {"x", "--", "-h", "--help"}, {}},
        {{"tui", "--", "--", "y"}, {"--", "y"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        auto outcome = parse_words(c.words);
        if (auto* error = std::get_if<ParseError>(&outcome)) {
            ADD_FAILURE() << error->message;
            continue;
        }
        const Cli& cli = std::get<Cli>(outcome);
        const auto* record = std::get_if<Tui>(&cli.command);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->passthrough, c.passthrough);
        EXPECT_EQ(cli.api, c.api);
        EXPECT_EQ(cli.json, c.json);
    }
}

TEST(TuiGrammarTest, OwnHelpAndMalformedGlobalOption) {
    auto help = parse_words({"tui", "--help"});
    const auto* shown = std::get_if<ParseError>(&help);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->kind, ErrorKind::DisplayHelp);
    EXPECT_EQ(shown->message.rfind("Launch the built-in interactive TUI\n", 0), 0u) << shown->message;
    EXPECT_NE(shown->message.find("Args passed through to the TUI"), std::string::npos);

    auto missing = parse_words({"tui", "--api-url"});
    const auto* error = std::get_if<ParseError>(&missing);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, ErrorKind::InvalidValue);
    EXPECT_EQ(error->invalid_args, std::vector<std::string>{"--api-url <URL>"});
}

}  // namespace
}  // namespace tolv::cli
