/*
 * Checks how an `ask` command line becomes its record and how the question then travels to the
 * server and the answer back. The grammar tests parse words without sending anything, one test
 * runs the command in process against the fake server, and the end-to-end tests start the built
 * program to see its exit codes and when it writes. In the last one the fake server and the
 * program are tied together by the output file: the server holds back its second piece until the
 * first line can be read there.
 */
#include "commands/ask/args.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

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
    // The expected records list the words, the --ephemeral flag, --space and --space-id. A quoted
    // "what changed" stays one word, and an empty --space-id is kept as a given value, unlike an
    // absent one.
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
        const AskArgs record = parse_verb(c.words, read_record<AskArgs>);
        // The words are compared on their own first, because this check prints both sides when
        // they differ, while the comparison of the whole record below only reports false.
        EXPECT_EQ(record.question, c.expected.question);
        EXPECT_TRUE(record == c.expected);
    }
}

TEST(AskGrammarTest, BadCommandLinesAreRefused) {
    // Both options of the conflict are named in the message, but the refused argument on record is
    // --space-id alone. The "-5" refused here is accepted after "--" in the test above.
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
    server.on("POST", "/agent/feed/input/stream",
              test::FakeReply::events({{{"type", "ask_result"}, {"answer", "because\n"}}}));
    // The options stand on both sides of the word, so the body also shows that neither of them
    // leaks into the question.
    const auto result = test::run_against(server, {"ask", "--space-id", "S1", "why", "--ephemeral"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "because\n");
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(server.only_request().body,
              R"({"content":"why","source":"cli","intent":"question","persist":false,"space_id":"S1"})");
}

TEST(AskGrammarEndToEnd, MissingQuestionAndConflictEndWithExitTwo) {
    // A line refused by the grammar ends with code 2 before any request, so no server is needed. A
    // blank question, refused by the command itself, ends with 1.
    const auto missing = test::run_tolv({"ask"});
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(first_line(missing.err), "error: the following required arguments were not provided:");
    EXPECT_NE(missing.err.find("hint: Add the required argument <QUESTION>..., or run the command with --help."),
              std::string::npos)
        << missing.err;

    // With -j the refusal goes to stdout as a JSON object and stderr stays empty.
    const auto conflict = test::run_tolv({"-j", "ask", "--space", "a", "--space-id", "b", "q"});
    EXPECT_EQ(conflict.code, 2);
    EXPECT_EQ(conflict.err, "");
    const auto object = nlohmann::json::parse(conflict.out);
    EXPECT_EQ(object["error"], "bad_arguments");
    EXPECT_EQ(object["invalid_arg"], "--space-id <SPACE_ID>");
    EXPECT_EQ(object["hint"], "Remove the conflicting argument --space-id <SPACE_ID>, or run the command with --help.");
}

// The answer reaches stdout while the stream is still open: the server holds the stream until the
// first line is in the file that stdout goes to.
TEST(AskEndToEnd, EachLineIsShownBeforeTheStreamEnds) {
    const std::string out_file = test::make_temp_dir() + "/out.txt";
    // Atomic because the callback that sets it may run on another thread than the check at the
    // end. The flag and the path are declared before the server, so they outlive it and the
    // callback's references to them stay valid.
    std::atomic<bool> seen{false};
    test::FakeServer server;
    test::FakeReply reply = test::FakeReply::events({{{"type", "text"}, {"content", "Hello\nWor"}},
                                                     {{"type", "text"}, {"content", "ld"}},
                                                     {{"type", "ask_result"}, {"answer", "Hello\nWorld"}}});
    reply.before_chunk = [&](std::size_t index) {
        // Before the second piece goes out, the file is polled up to 600 times at 50 ms, about 30
        // seconds. A program that held its output back until the end would make the check of
        // `seen` fail, not hang the test. The file must hold exactly "Hello\n", so the unfinished
        // "Wor" may not be there yet.
        for (int wait = 0; index == 1 && wait < 600 && !seen; ++wait) {
            seen = test::read_file(out_file) == "Hello\n";
            if (!seen) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    };
    server.on("POST", "/agent/feed/input/stream", reply);
    // The shell receives the program as $0 and the file as $1, which spares quoting the paths.
    // exec replaces the shell, so the exit code is that of the program. Its stdout is a file,
    // where standard streams usually buffer in blocks, so a line shows up in time only if it is
    // flushed.
    const auto run = test::run_against_process(server, {"-c", "exec \"$0\" ask q > \"$1\"", TOLV_BINARY, out_file},
                                               {.program = "/bin/sh"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(seen);
    EXPECT_EQ(test::read_file(out_file), "Hello\nWorld\n");
}

}  // namespace
}  // namespace tolv::cli
