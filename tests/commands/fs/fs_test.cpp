// `fs`: verbs declared by name only so far; the family needs one.
#include "commands/fs/args.h"

#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"
#include "fake_server/fake_server.h"
#include "support/run_line.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

TEST(FsGrammarTest, AloneShowsItsHelpWithTheVerbsInOrder) {
    const std::string help = help_for_missing_subcommand({"fs"});
    // Matching across the line break pins capabilities as the very first entry, which the ordered
    // search alone would not.
    EXPECT_NE(help.find("Commands:\n  capabilities"), std::string::npos) << help;
    expect_in_order(help, {"Commands:\n", "  capabilities", "  ls", "  cat", "  stat", "  find", "  grep", "  recall",
                           "  write", "  rm"});
}

TEST(FsRunTest, EachVerbReachesItsHandler) {
    for (const char* verb : {"capabilities", "ls", "cat", "stat", "find", "grep", "recall", "write", "rm"}) {
        // With a new server per verb, an empty request list shows that this very verb sent
        // nothing.
        test::FakeServer server;
        const auto result = test::run_against(server, {"fs", verb});
        // The verb's name in the message proves which handler was reached; a shared fallback
        // without the name would not match. Stdout must stay empty.
        EXPECT_EQ(result.err, "error: tolv fs " + std::string(verb) + " is not available in this build yet\n")
            << verb;
        EXPECT_EQ(result.out, "") << verb;
        EXPECT_EQ(result.code, 1) << verb;
        EXPECT_TRUE(server.requests().empty()) << verb;
    }
}

}  // namespace
}  // namespace tolv::cli
