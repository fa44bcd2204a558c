// Grammar of `key`: three independent flags and nothing else.
#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"
#include "commands/key/key.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

// Each row reads into a KeyArgs whose positional bools are rotate, show-login and qr. The last row
// types the flags in another order than the fields, so it shows that the order on the command line
// doesn't matter.
TEST(KeyGrammarTest, CommandLinesGiveRecords) {
    struct Case {
        Argv args;
        KeyArgs expected;
    };
    const Case cases[] = {
        {{"key"}, {false, false, false}},
        {{"key", "--rotate"}, {true, false, false}},
        {{"key", "--show-login"}, {false, true, false}},
        {{"key", "--qr"}, {false, false, true}},
        {{"key", "--qr", "--rotate", "--show-login"}, {true, true, true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_verb(c.args, read_record<KeyArgs>), c.expected) << shown(c.args);
    }
}

// Spelling is exact: `--rotat` is not completed to `--rotate`. A repeated flag is a conflict of
// its own kind, although setting the same bool twice would change nothing.
TEST(KeyGrammarTest, RefusedCommandLines) {
    const RefusalCase cases[] = {
        {{"key", "--rotat"}, ErrorKind::UnknownArgument, "error: unexpected argument '--rotat' found", {"--rotat"}},
        {{"key", "show"}, ErrorKind::UnknownArgument, "error: unexpected argument 'show' found", {"show"}},
        {{"key", "--qr", "--qr"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--qr' cannot be used multiple times",
         {"--qr"}},
    };
    for (const auto& c : cases) {
        expect_refusal(c);
    }
}

}  // namespace
}  // namespace tolv::cli
