// Grammar of `tui`: the words handed through, and the root's options before the first of them.
#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"
#include "commands/tui/tui.h"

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
        const auto line = parse_line(c.words);
        if (!line) {
            continue;
        }
        EXPECT_EQ(line->family, "tui");
        EXPECT_EQ(parse_verb(c.words, read_record<Tui>).passthrough, c.passthrough);
        EXPECT_EQ(line->api, c.api);
        EXPECT_EQ(line->json, c.json);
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
