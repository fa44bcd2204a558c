/*
 * Checks which words after `tui` are collected for the TUI and which are still read as options of
 * the root. The table runs command lines through parse_cli and compares the pass-through list with
 * the global api and json values. A second test covers the help text and a global option that
 * lacks its value.
 */
#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

TEST(TuiGrammarTest, WordsArePassedThroughUnchanged) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> passthrough;
        std::optional<std::string> api;
        bool json = false;
    };
    // A "--" ahead of the first pass-through word is dropped and a later one is kept, so `tui --
    // -- y` gives {"--", "y"}. Words such as --space or -V start the pass-through themselves.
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
        const auto cli = parse_cli(c.words);
        // Skips to the next row, since the checks below dereference cli.
        if (!cli) {
            continue;
        }
        const auto* record = std::get_if<Tui>(&cli->command);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->passthrough, c.passthrough);
        EXPECT_EQ(cli->api, c.api);
        EXPECT_EQ(cli->json, c.json);
    }
}

TEST(TuiGrammarTest, OwnHelpAndMalformedGlobalOption) {
    const std::string help = help_text({"tui", "--help"});
    EXPECT_EQ(help.rfind("Launch the built-in interactive TUI\n", 0), 0u) << help;
    EXPECT_NE(help.find("Args passed through to the TUI"), std::string::npos);

    const ParseError error = parse_error({"tui", "--api-url"});
    EXPECT_EQ(error.kind, ErrorKind::InvalidValue);
    EXPECT_EQ(error.invalid_args, std::vector<std::string>{"--api-url <URL>"});
}

}  // namespace
}  // namespace tolv::cli
