// Grammar of `serve`: the host and port, their defaults, and how a refused port ends a run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/grammar/grammar_test_support.h"
#include "commands/serve/serve.h"
#include "support/run_line.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

// A row with an expected record goes through parse_verb and is compared field by field. A row
// without one goes to expect_refusal with its error kind, first message line and the arguments
// named as invalid.
TEST(ServeGrammarTest, CommandLinesGiveTheRecordOrAnError) {
    struct Case {
        std::vector<std::string> words;
        std::optional<Serve> expected;  // nothing: refused
        ErrorKind kind = ErrorKind::UnknownArgument;
        std::string first_line{};
        std::vector<std::string> invalid_args{};
    };
    // The port rows sit on both sides of the range: 0 and 65535 are read, while -1 and 65536 are
    // refused with the range in the message. The host is taken as written, so "not a host" is
    // still a valid command line.
    const Case cases[] = {
        {{"serve"}, Serve{"127.0.0.1", 14242}},
        {{"serve", "--port", "0"}, Serve{"127.0.0.1", 0}},
        {{"serve", "--port", "65535"}, Serve{"127.0.0.1", 65535}},
        {{"serve", "--host", "0.0.0.0", "--port", "8080", "--json"}, Serve{"0.0.0.0", 8080}},
        {{"serve", "--host", "not a host"}, Serve{"not a host", 14242}},
        {{"serve", "--port", "65536"},
         std::nullopt,
         ErrorKind::ValueValidation,
         "error: invalid value '65536' for '--port <PORT>': 65536 is not in 0..=65535",
         {"--port <PORT>"}},
        {{"serve", "--port=-1"},
         std::nullopt,
         ErrorKind::ValueValidation,
         "error: invalid value '-1' for '--port <PORT>': -1 is not in 0..=65535",
         {"--port <PORT>"}},
        {{"serve", "--port", "80a"},
         std::nullopt,
         ErrorKind::ValueValidation,
         "error: invalid value '80a' for '--port <PORT>': invalid digit found in string",
         {"--port <PORT>"}},
        {{"serve", "--port"},
         std::nullopt,
         ErrorKind::InvalidValue,
         "error: a value is required for '--port <PORT>' but none was supplied",
         {"--port <PORT>"}},
        {{"serve", "--port", "1", "--port", "2"},
         std::nullopt,
         ErrorKind::ArgumentConflict,
         "error: the argument '--port <PORT>' cannot be used multiple times",
         {"--port <PORT>"}},
        {{"serve", "--bind", "x"},
         std::nullopt,
         ErrorKind::UnknownArgument,
         "error: unexpected argument '--bind' found",
         {"--bind"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        if (!c.expected) {
            // The jump to the next row matters, because the code below dereferences c.expected,
            // which holds nothing here.
            expect_refusal({c.words, c.kind, c.first_line, c.invalid_args});
            continue;
        }
        const Serve record = parse_verb(c.words, read_record<Serve>);
        EXPECT_EQ(record.host, c.expected->host);
        EXPECT_EQ(record.port, c.expected->port);
    }
}

// Ties the help text to the defaults that the bare "serve" row of the table expects, so changing a
// default means changing both tests.
TEST(ServeGrammarTest, HelpShowsBothDefaults) {
    const std::string help = help_text({"serve", "--help"});
    EXPECT_NE(help.find("Bind host (maps to TOLV_SERVER_ADDR host) [default: 127.0.0.1]"), std::string::npos) << help;
    EXPECT_NE(help.find("Bind port (maps to TOLV_SERVER_ADDR port) [default: 14242]"), std::string::npos);
}

// Runs the whole command rather than the parser alone, once for plain output and once for --json.
TEST(ServeGrammarRunTest, PortOutOfRangeEndsWithExitTwo) {
    const auto plain = test::run_line({"serve", "--port", "65536"});
    EXPECT_EQ(plain.code, 2);
    EXPECT_EQ(first_line(plain.err), "error: invalid value '65536' for '--port <PORT>': 65536 is not in 0..=65535");
    // The leading newline in the searched text proves that the hint starts a line of its own after
    // the error.
    EXPECT_NE(plain.err.find("\nhint: '--port <PORT>' isn't valid in this command."), std::string::npos) << plain.err;

    const auto json = test::run_line({"serve", "--port", "65536", "--json"});
    EXPECT_EQ(json.code, 2);
    // With --json the refusal moves to stdout as one object and stderr stays silent, so a script
    // needs to parse just one stream. The exit code is 2 either way.
    EXPECT_EQ(json.err, "");
    const auto object = nlohmann::json::parse(json.out);
    EXPECT_EQ(object["error"], "bad_arguments");
    EXPECT_EQ(object["message"], "error: invalid value '65536' for '--port <PORT>': 65536 is not in 0..=65535");
    EXPECT_EQ(object["invalid_arg"], "--port <PORT>");
}

}  // namespace
}  // namespace tolv::cli
