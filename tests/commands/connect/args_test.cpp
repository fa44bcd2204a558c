// Grammar of `connect`: the link or the URL and key pair, the tool options and their rules, and how a
// refused command line ends a run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/grammar/grammar_test_support.h"
#include "commands/connect/connect.h"
#include "support/run_line.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

// Starts from a default record, so a case states just the fields that its command line changes.
// The parameter is a plain function pointer, which means the lambdas passed in cannot capture
// anything.
ConnectArgs with(void (*change)(ConnectArgs&)) {
    ConnectArgs args;
    change(args);
    return args;
}

TEST(ConnectGrammarTest, CommandLinesGiveRecords) {
    struct Case {
        Argv args;
        ConnectArgs expected;
    };
    // The order of --url and --api-key does not matter. Each --tool adds one entry in the order
    // given, and the names are not checked here: "not-a-tool" is accepted. In the last case
    // "proceed" equals the default and --json is no part of the record, so the result is the same
    // as for connect alone.
    const Case cases[] = {
        {{"connect"}, ConnectArgs{}},
        {{"connect", "https://h/connect?key=k"}, with([](ConnectArgs& a) { a.link = "https://h/connect?key=k"; })},
        {{"connect", "--url", "u", "--api-key", "k"}, with([](ConnectArgs& a) {
             a.url = "u";
             a.api_key = "k";
         })},
        {{"connect", "--api-key", "k", "--url", "u", "--dry-run", "--no-install"}, with([](ConnectArgs& a) {
             a.url = "u";
             a.api_key = "k";
             a.dry_run = true;
             a.no_install = true;
         })},
        {{"connect", "--detect-only", "--skip-tools", "--tool", "cursor"}, with([](ConnectArgs& a) {
             a.detect_only = true;
             a.skip_tools = true;
             a.tools = {"cursor"};
         })},
        {{"connect", "--tool", "cursor", "--tool", "codex-cli", "--tool", "not-a-tool"}, with([](ConnectArgs& a) {
             a.tools = {"cursor", "codex-cli", "not-a-tool"};
         })},
        {{"connect", "--on-conflict", "abort"}, with([](ConnectArgs& a) { a.on_conflict = "abort"; })},
        {{"connect", "--on-conflict", "proceed", "--json"}, ConnectArgs{}},
    };
    for (const auto& c : cases) {
        // The command line is added to the failure text, since the record by itself would not tell
        // which case failed.
        EXPECT_EQ(parse_verb(c.args, read_record<ConnectArgs>), c.expected) << shown(c.args);
    }
}

TEST(ConnectGrammarTest, AloneGivesTheDocumentedEmptyRecord) {
    // Each default is checked by itself. The comparison with ConnectArgs{} in the table above
    // would still hold if a default changed, because both sides would change together.
    const ConnectArgs args = parse_verb({"connect"}, read_record<ConnectArgs>);
    EXPECT_FALSE(args.link || args.url || args.api_key);
    EXPECT_FALSE(args.dry_run || args.skip_tools || args.no_install || args.detect_only);
    EXPECT_TRUE(args.tools.empty());
    EXPECT_EQ(args.on_conflict, "proceed");
}

TEST(ConnectGrammarTest, RefusedCommandLines) {
    // In a conflict the argument that comes later is the one refused, and the earlier one is named
    // as its opponent, so swapping --detect-only and --dry-run swaps the two names in the message.
    // A URL and a key each require the other. Values of --on-conflict are matched with their
    // letter case, so "Abort" is invalid. A second positional argument such as "M" is unexpected,
    // because the link takes one place.
    const RefusalCase cases[] = {
        {{"connect", "--url", "u"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:",
         {"--api-key <API_KEY>"}},
        {{"connect", "--api-key", "k"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:",
         {"--url <URL>"}},
        {{"connect", "--detect-only", "--dry-run"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--dry-run' cannot be used with '--detect-only'",
         {"--dry-run"}},
        {{"connect", "--dry-run", "--detect-only"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--detect-only' cannot be used with '--dry-run'",
         {"--detect-only"}},
        {{"connect", "L", "--url", "u", "--api-key", "k"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--url <URL>' cannot be used with '<LINK>'",
         {"--url <URL>"}},
        {{"connect", "--url", "u", "--api-key", "k", "L"},
         ErrorKind::ArgumentConflict,
         "error: the argument '<LINK>' cannot be used with '--url <URL>'",
         {"<LINK>"}},
        {{"connect", "L", "--detect-only"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--detect-only' cannot be used with '<LINK>'",
         {"--detect-only"}},
        {{"connect", "--on-conflict", "Abort"},
         ErrorKind::InvalidValue,
         "error: invalid value 'Abort' for '--on-conflict <ON_CONFLICT>'",
         {"--on-conflict <ON_CONFLICT>"}},
        {{"connect", "--on-conflict", "replace"},
         ErrorKind::InvalidValue,
         "error: invalid value 'replace' for '--on-conflict <ON_CONFLICT>'",
         {"--on-conflict <ON_CONFLICT>"}},
        // A fixed list of texts takes valid text only, as numbers do.
        {{"connect", "--on-conflict", "ab\xFFort"},
         ErrorKind::InvalidUtf8,
         "error: invalid UTF-8 was detected in one or more arguments",
         {}},
        {{"connect", "--tool"},
         ErrorKind::InvalidValue,
         "error: a value is required for '--tool <ID>' but none was supplied",
         {"--tool <ID>"}},
        {{"connect", "L", "M"}, ErrorKind::UnknownArgument, "error: unexpected argument 'M' found", {"M"}},
    };
    for (const auto& c : cases) {
        // Each case gives the error kind, the first line of the message and the arguments at
        // fault.
        expect_refusal(c);
    }
}

TEST(ConnectGrammarTest, HelpShowsTheConflictPolicyWithItsValuesAndDefault) {
    // The long help has the default, the possible values and the note on why the policy is not
    // called replace.
    const std::string long_help = help_text({"connect", "--help"});
    EXPECT_NE(long_help.find("[default: proceed]"), std::string::npos) << long_help;
    EXPECT_NE(long_help.find("[possible values: proceed, abort]"), std::string::npos) << long_help;
    EXPECT_NE(long_help.find("Not called `replace`: our registration is additive and removes nothing"),
              std::string::npos)
        << long_help;
    // -h keeps the default but leaves the note out; the second check expects npos, so it fails if
    // the note appears.
    const std::string short_help = help_text({"connect", "-h"});
    EXPECT_NE(short_help.find("[default: proceed]"), std::string::npos) << short_help;
    EXPECT_EQ(short_help.find("Not called `replace`"), std::string::npos) << short_help;
}

// The one run of the built program for this family.
TEST(ConnectEndToEndTest, MissingApiKeyIsACommandLineError) {
    // A refused command line exits with 2, and with no --json the whole message goes to standard
    // error.
    const auto result = tolv::test::run_tolv({"connect", "--url", "u"});
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.out, "");
    // The missing argument stands on its own line, indented by two spaces, below the message. The
    // search allows for other text around it, such as the hint checked next.
    EXPECT_NE(result.err.find("error: the following required arguments were not provided:\n  --api-key <API_KEY>"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("hint: Add the required argument --api-key <API_KEY>, or run the command with --help."),
              std::string::npos)
        << result.err;
}

TEST(ConnectRunTest, ConflictWithJsonIsABadArgumentsObject) {
    // --json takes effect even though the command line itself is refused: the error becomes an
    // object on standard output, standard error stays empty, and the exit code is still 2.
    const auto result = tolv::test::run_line({"--json", "connect", "--detect-only", "--dry-run"});
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.err, "");
    const auto object = nlohmann::json::parse(result.out);
    EXPECT_EQ(object["error"], "bad_arguments");
    EXPECT_EQ(object["message"], "error: the argument '--dry-run' cannot be used with '--detect-only'");
    // The argument at fault is --dry-run because it comes after --detect-only; the hint names the
    // same one.
    EXPECT_EQ(object["invalid_arg"], "--dry-run");
    EXPECT_EQ(object["hint"], "Remove the conflicting argument --dry-run, or run the command with --help.");
}

}  // namespace
}  // namespace tolv::cli
