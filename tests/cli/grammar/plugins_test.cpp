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

TEST(PluginsGrammarTest, CommandLinesGiveTheRecordOrAnError) {
    struct Case {
        std::vector<std::string> words;
        std::optional<Plugins> expected;  // nothing: refused
        std::string first_line;
        std::vector<std::string> invalid_args;
    };
    const Case cases[] = {
        {{"plugins"}, Plugins{false}, "", {}},
        {{"plugins", "check"}, Plugins{true}, "", {}},
        {{"plugins", "check", "--json"}, Plugins{true}, "", {}},
        {{"plugins", "update"}, std::nullopt, "error: unrecognized subcommand 'update'", {"update"}},
        {{"plugins", "check", "now"}, std::nullopt, "error: unexpected argument 'now' found", {"now"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        auto outcome = parse_words(c.words);
        if (!c.expected) {
            const auto* error = std::get_if<ParseError>(&outcome);
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(first_line(error->message), c.first_line);
            EXPECT_EQ(error->invalid_args, c.invalid_args);
            continue;
        }
        if (auto* error = std::get_if<ParseError>(&outcome)) {
            ADD_FAILURE() << error->message;
            continue;
        }
        const auto* record = std::get_if<Plugins>(&std::get<Cli>(outcome).command);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->check, c.expected->check);
    }
}

TEST(PluginsGrammarTest, HelpListsCheck) {
    auto outcome = parse_words({"plugins", "--help"});
    const auto* help = std::get_if<ParseError>(&outcome);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->kind, ErrorKind::DisplayHelp);
    EXPECT_NE(help->message.find("Check for plugin updates (default)"), std::string::npos) << help->message;
}

}  // namespace
}  // namespace tolv::cli
