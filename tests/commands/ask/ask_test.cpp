#include "commands/ask/args.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/grammar/grammar_test_support.h"
#include "fake_server/fake_server.h"
#include "support/run_line.h"
#include "support/run_tolv.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

TEST(AskGrammarTest, CommandLinesGiveTheRecord) {
    struct Case {
        std::vector<std::string> words;
        AskArgs expected;
    };
    const Case cases[] = {
        {{"ask", "what", "changed", "--ephemeral"}, {{"what", "changed"}, true, {}, {}}},
        {{"ask", "what changed"}, {{"what changed"}, false, {}, {}}},
        // Options may stand between the words.
        {{"ask", "--space", "Lab", "why", "--ephemeral", "now"}, {{"why", "now"}, true, "Lab", {}}},
        {{"ask", "q", "--space-id", ""}, {{"q"}, false, {}, ""}},
        // After the end-of-options marker every token is a word.
        {{"ask", "is", "--", "-5", "--ephemeral"}, {{"is", "-5", "--ephemeral"}, false, {}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        const AskArgs record = parse_verb(c.words, read_ask);
        EXPECT_EQ(record.question, c.expected.question);
        EXPECT_TRUE(record == c.expected);
    }
}

TEST(AskGrammarTest, BadCommandLinesAreRefused) {
    const RefusalStartCase cases[] = {
        {{"ask"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:\n  <QUESTION>...\n",
         {"<QUESTION>..."}},
        {{"ask", "--space", "a", "--space-id", "b", "q"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--space-id <SPACE_ID>' cannot be used with '--space <SPACE>'\n",
         {"--space-id <SPACE_ID>"}},
        // A word that begins with "-" is taken for an option.
        {{"ask", "is", "-5", "prime"}, ErrorKind::UnknownArgument, "error: unexpected argument '-5' found\n", {"-5"}},
    };
    for (const auto& c : cases) {
        expect_refusal_start(c);
    }
}

TEST(AskRunTest, TheQuestionReachesItsHandler) {
    test::FakeServer server;
    const auto result = test::run_against(server, {"ask", "--space-id", "S1", "why", "--ephemeral"});
    EXPECT_EQ(result.err, "error: tolv ask is not available in this build yet\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.code, 1);
    EXPECT_TRUE(server.requests().empty());
}

TEST(AskGrammarEndToEnd, MissingQuestionAndConflictEndWithExitTwo) {
    const auto missing = test::run_tolv({"ask"});
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(first_line(missing.err), "error: the following required arguments were not provided:");
    EXPECT_NE(missing.err.find("hint: Add the required argument <QUESTION>..., or run the command with --help."),
              std::string::npos)
        << missing.err;

    const auto conflict = test::run_tolv({"-j", "ask", "--space", "a", "--space-id", "b", "q"});
    EXPECT_EQ(conflict.code, 2);
    EXPECT_EQ(conflict.err, "");
    const auto object = nlohmann::json::parse(conflict.out);
    EXPECT_EQ(object["error"], "bad_arguments");
    EXPECT_EQ(object["invalid_arg"], "--space-id <SPACE_ID>");
    EXPECT_EQ(object["hint"], "Remove the conflicting argument --space-id <SPACE_ID>, or run the command with --help.");
}

}  // namespace
}  // namespace tolv::cli
