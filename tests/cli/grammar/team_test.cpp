/*
 * Feeds `team` command lines to cli_try_parse and checks both sides of the variant it returns.
 * `team whoami` must give a TeamCommand record, with or without --json. Other lines must give a
 * ParseError whose kind, first message line and offending words are compared row by row.
 */
#include <gtest/gtest.h>

#include "cli/grammar/root.h"

namespace tolv::cli {
namespace {

std::variant<Cli, ParseError> parse_words(std::vector<std::string> words) {
    words.insert(words.begin(), "tolv");
    return cli_try_parse(words);
}

// Without a line break find gives npos, and substr then returns the whole text.
std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

TEST(TeamGrammarTest, WhoamiParses) {
    for (const auto& words : {std::vector<std::string>{"team", "whoami"}, {"team", "whoami", "--json"}}) {
        auto outcome = parse_words(words);
        ASSERT_TRUE(std::holds_alternative<Cli>(outcome));
        const auto* record = std::get_if<TeamCommand>(&std::get<Cli>(outcome).command);
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(std::holds_alternative<TeamCommand::Whoami>(record->value));
    }
}

TEST(TeamGrammarTest, EverythingElseIsRefusedOrShowsHelp) {
    struct Case {
        std::vector<std::string> words;
        ErrorKind kind;
        std::string first_line;
        std::vector<std::string> invalid_args;
    };
    // Bare `team` shows help, but one more word such as --json turns the missing subcommand into
    // an error. Neither has an offending word to name, so invalid_args stays empty.
    const Case cases[] = {
        {{"team"},
         ErrorKind::DisplayHelpOnMissingArgumentOrSubcommand,
         "Team workspace \u2014 who this key acts as on the connected server",
         {}},
        // Not an empty command line after `team`: the missing subcommand is an error.
        {{"team", "--json"}, ErrorKind::MissingSubcommand, "", {}},
        {{"team", "members"}, ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'members'", {"members"}},
        {{"team", "whoami", "me"}, ErrorKind::UnknownArgument, "error: unexpected argument 'me' found", {"me"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        auto outcome = parse_words(c.words);
        const auto* error = std::get_if<ParseError>(&outcome);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->kind, c.kind);
        // An empty first_line in a row means the message isn't compared; only the `team --json`
        // row uses this, and its kind and invalid_args are still checked.
        if (!c.first_line.empty()) {
            EXPECT_EQ(first_line(error->message), c.first_line);
        }
        EXPECT_EQ(error->invalid_args, c.invalid_args);
    }
}

TEST(TeamGrammarTest, HelpListsWhoami) {
    auto outcome = parse_words({"team", "--help"});
    const auto* help = std::get_if<ParseError>(&outcome);
    ASSERT_NE(help, nullptr);
    EXPECT_NE(help->message.find("Show who this API key acts as: name, role, workspace, and key kind"),
              std::string::npos)
        << help->message;
}

}  // namespace
}  // namespace tolv::cli
