// Golden error frames: every message, its kind, the offending argument and the usage line of the
// command being parsed when the error arose.
#include <gtest/gtest.h>

#include "cli/parser/test_tree.h"

namespace tolv::cli::test {
namespace {

using Words = std::vector<std::string>;

// Expected usage lines, one for each command in which an error can arise. Required options are
// spelled out after [OPTIONS], and a positional that takes two values is written twice, as in
// evolves_usage.
const std::string root_usage = "tolv [OPTIONS] <COMMAND>";
const std::string memories_usage = "tolv memories [OPTIONS] <COMMAND>";
const std::string search_usage = "tolv memories search [OPTIONS] <QUERY>...";
const std::string evolves_usage = "tolv memories evolves [OPTIONS] --decision <DECISION> <MEMORY_IDS> <MEMORY_IDS>";
// Only --repeat is listed because it is required unconditionally. --name is required only while
// another argument is absent, so the usage leaves it out even when the error reports it as
// missing.
const std::string create_usage = "tolv schedules create [OPTIONS] --repeat <REPEAT>";
const std::string status_usage = "tolv status [OPTIONS]";

// One refused command line. The line leaves out the program name, and message and usage are kept
// apart because framed() joins them into the full text. The usage therefore shows which command
// the parser had reached when it stopped.
struct Case {
    Words line;
    ErrorKind kind;
    std::string message;
    std::string usage;
    Words invalid_args;
};

// Compares the full message, so a change in spacing or line breaks fails as well. The checks are
// EXPECT and not ASSERT, so one bad row doesn't hide the rows after it.
void expect_errors(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        const ParseError error = parse_error(c.line);
        EXPECT_EQ(error.kind, c.kind) << testing::PrintToString(c.line);
        EXPECT_EQ(error.message, framed(c.message, c.usage)) << testing::PrintToString(c.line);
        EXPECT_EQ(error.invalid_args, c.invalid_args) << testing::PrintToString(c.line);
    }
}

TEST(ParserErrorsTest, UnexpectedArguments) {
    const auto unknown = ErrorKind::UnknownArgument;
    // The reported name is cut down to the part at fault. `--bogus=1` is named without its value,
    // and in `-jz` the valid -j is passed over and only -z is reported. "\xC3\xBC" is a single
    // character of two bytes in UTF-8, so both bytes must stay together in the message.
    expect_errors({
        {{"status", "--bogus"}, unknown, "unexpected argument '--bogus' found", status_usage, {"--bogus"}},
        {{"status", "--bogus=1"}, unknown, "unexpected argument '--bogus' found", status_usage, {"--bogus"}},
        {{"status", "-jz"}, unknown, "unexpected argument '-z' found", status_usage, {"-z"}},
        {{"status", "-\xC3\xBC"}, unknown, "unexpected argument '-\xC3\xBC' found", status_usage, {"-\xC3\xBC"}},
        // A surplus word where no positional is left.
        {{"status", "extra"}, unknown, "unexpected argument 'extra' found", status_usage, {"extra"}},
        {{"memories", "evolves", "a", "b", "c", "--decision", "keep-memory"},
         unknown,
         "unexpected argument 'c' found",
         evolves_usage,
         {"c"}},
        // A word beginning with "-" is no value of an ordinary positional.
        {{"memories", "search", "q", "-5"}, unknown, "unexpected argument '-5' found", search_usage, {"-5"}},
        // After "--" a word is no subcommand.
        {{"--", "status"}, unknown, "unexpected argument 'status' found", root_usage, {"status"}},
        // The options of a command stand before its subcommand.
        {{"memories", "search", "q", "--space", "s"},
         unknown,
         "unexpected argument '--space' found",
         search_usage,
         {"--space"}},
        // The first error wins, even before a later -h.
        {{"status", "--bogus", "-h"}, unknown, "unexpected argument '--bogus' found", status_usage, {"--bogus"}},
    });
}

// An unknown name is reported against the command that was searched: `--json memories serch q`
// carries the usage of `memories`, not of the root. The same holds for names after `help`, where
// `help status extra` first reaches `status` and then fails on 'extra'.
TEST(ParserErrorsTest, UnrecognizedSubcommands) {
    const auto invalid = ErrorKind::InvalidSubcommand;
    // Appended just to the rows where a visible name is close enough, such as 'hepl' for 'help'.
    // 'xyz' resembles no command and gets the bare message.
    const std::string tip = "\n\n  tip: a similar subcommand exists: ";
    // Words after `help` are read as command names even when they look like options, so `help
    // --json` fails as an unknown name. In the last row the byte 0xFF can't occur in UTF-8, and
    // "\xEF\xBF\xBD" is the encoding of U+FFFD, the replacement character. It has to appear in
    // invalid_args as well as in the message.
    expect_errors({
        {{"memorie"}, invalid, "unrecognized subcommand 'memorie'" + tip + "'memories'", root_usage, {"memorie"}},
        {{"xyz"}, invalid, "unrecognized subcommand 'xyz'", root_usage, {"xyz"}},
        {{"hepl"}, invalid, "unrecognized subcommand 'hepl'" + tip + "'help'", root_usage, {"hepl"}},
        {{"--json", "memories", "serch", "q"},
         invalid,
         "unrecognized subcommand 'serch'" + tip + "'search'",
         memories_usage,
         {"serch"}},
        // Hidden commands and aliases are never suggested.
        {{"memories", "purg"}, invalid, "unrecognized subcommand 'purg'", memories_usage, {"purg"}},
        {{"wmm"}, invalid, "unrecognized subcommand 'wmm'", root_usage, {"wmm"}},
        // Names after `help`.
        {{"help", "memorie"},
         invalid,
         "unrecognized subcommand 'memorie'" + tip + "'memories'",
         root_usage,
         {"memorie"}},
        {{"memories", "help", "nope"}, invalid, "unrecognized subcommand 'nope'", memories_usage, {"nope"}},
        {{"help", "status", "extra"}, invalid, "unrecognized subcommand 'extra'", status_usage, {"extra"}},
        {{"help", "--json"}, invalid, "unrecognized subcommand '--json'", root_usage, {"--json"}},
        // Words that are not valid UTF-8 are shown with the replacement character.
        {{"\xFF"}, invalid, "unrecognized subcommand '\xEF\xBF\xBD'", root_usage, {"\xEF\xBF\xBD"}},
    });
}

TEST(ParserErrorsTest, MissingRequiredArguments) {
    const auto missing = ErrorKind::MissingRequiredArgument;
    const std::string heading = "the following required arguments were not provided:";
    // Every missing argument gets its own indented line in the message and its own entry in
    // invalid_args, in the same order. Other options don't change the outcome: `search -n 3
    // --json` still lacks its query. In the last row the usage shows the full name working-memory
    // although the line was written with `wm`.
    expect_errors({
        {{"memories", "search"}, missing, heading + "\n  <QUERY>...", search_usage, {"<QUERY>..."}},
        {{"memories", "search", "-n", "3", "--json"},
         missing,
         heading + "\n  <QUERY>...",
         search_usage,
         {"<QUERY>..."}},
        // In declaration order; required_unless_present counts when the other is absent.
        {{"schedules", "create"},
         missing,
         heading + "\n  --name <NAME>\n  --repeat <REPEAT>",
         create_usage,
         {"--name <NAME>", "--repeat <REPEAT>"}},
        {{"memories", "evolves"},
         missing,
         heading + "\n  <MEMORY_IDS> <MEMORY_IDS>\n  --decision <DECISION>",
         evolves_usage,
         {"<MEMORY_IDS> <MEMORY_IDS>", "--decision <DECISION>"}},
        // A requirement of a given argument.
        {{"memories", "evolves", "a", "b", "--decision", "keep-memory", "--authoritative", "x"},
         missing,
         heading + "\n  --reason <REASON>",
         evolves_usage,
         {"--reason <REASON>"}},
        {{"wm", "items", "pin"},
         missing,
         heading + "\n  <ITEM>",
         "tolv working-memory items pin [OPTIONS] <ITEM>",
         {"<ITEM>"}},
    });
}

// A command that needs a subcommand reports this error as soon as any other word was given, even a
// lone "--". There is no word to blame, so invalid_args stays empty. The list in the message comes
// from the command reached and ends with `help`, and an alias such as `m` is shown under its full
// name.
TEST(ParserErrorsTest, MissingSubcommandUnlessNothingFollows) {
    const auto missing = ErrorKind::MissingSubcommand;
    expect_errors({
        {{"--json"},
         missing,
         "'tolv' requires a subcommand but one was not provided\n"
         "  [subcommands: memories, schedules, working-memory, run, status, agents, help]",
         root_usage,
         {}},
        {{"--"},
         missing,
         "'tolv' requires a subcommand but one was not provided\n"
         "  [subcommands: memories, schedules, working-memory, run, status, agents, help]",
         root_usage,
         {}},
        {{"memories", "--json"},
         missing,
         "'tolv memories' requires a subcommand but one was not provided\n  [subcommands: search, evolves, help]",
         memories_usage,
         {}},
        {{"m", "--space", "s"},
         missing,
         "'tolv memories' requires a subcommand but one was not provided\n  [subcommands: search, evolves, help]",
         memories_usage,
         {}},
    });
}

TEST(ParserErrorsTest, ConflictsAndRepeats) {
    const auto conflict = ErrorKind::ArgumentConflict;
    // An argument is recognised by its identity and not by its spelling, so `-n 1 --limit 2` is a
    // repeat, and so is `--api-url a` followed by `--api b`. In that row the two stand on either
    // side of `memories`, and the usage is that of the command where the second one was found. A
    // repeated value never replaces the first.
    expect_errors({
        // The argument that came second is named first, whichever of them declares the conflict.
        {{"memories", "search", "q", "--since", "x", "--days", "3"},
         conflict,
         "the argument '--days <DAYS>' cannot be used with '--since <SINCE>'",
         search_usage,
         {"--days <DAYS>"}},
        {{"memories", "search", "--days", "3", "q", "--since", "x"},
         conflict,
         "the argument '--since <SINCE>' cannot be used with '--days <DAYS>'",
         search_usage,
         {"--since <SINCE>"}},
        {{"memories", "search", "q", "-n", "1", "--limit", "2"},
         conflict,
         "the argument '--limit <LIMIT>' cannot be used multiple times",
         search_usage,
         {"--limit <LIMIT>"}},
        {{"--api-url", "a", "memories", "--api", "b", "search", "q"},
         conflict,
         "the argument '--api-url <URL>' cannot be used multiple times",
         memories_usage,
         {"--api-url <URL>"}},
        {{"schedules", "create", "--repeat", "daily", "--repeat", "weekly"},
         conflict,
         "the argument '--repeat <REPEAT>' cannot be used multiple times",
         create_usage,
         {"--repeat <REPEAT>"}},
    });
}

TEST(ParserErrorsTest, MissingAndSurplusValues) {
    // Shared by four rows: after -n or --limit the line ends, or the next word begins with "-".
    // Such a word isn't taken as the value, so `-n -1` is reported as a missing value and never
    // reaches the range check.
    const std::string limit_missing = "a value is required for '--limit <LIMIT>' but none was supplied";
    // A flag takes no value, so anything after "=" is surplus, even the empty text in
    // `--explain=`. The error has the usage of the command where the flag stood, which is the root
    // for `--json=yes status`. `evolves a` shows that a positional with too few values gets its
    // own kind, distinct from one that is missing altogether.
    expect_errors({
        {{"memories", "search", "q", "--limit"},
         ErrorKind::InvalidValue,
         limit_missing,
         search_usage,
         {"--limit <LIMIT>"}},
        {{"memories", "search", "q", "-n", "--json"},
         ErrorKind::InvalidValue,
         limit_missing,
         search_usage,
         {"--limit <LIMIT>"}},
        {{"memories", "search", "q", "-n", "--"},
         ErrorKind::InvalidValue,
         limit_missing,
         search_usage,
         {"--limit <LIMIT>"}},
        {{"memories", "search", "q", "-n", "-1"},
         ErrorKind::InvalidValue,
         limit_missing,
         search_usage,
         {"--limit <LIMIT>"}},
        {{"schedules", "create", "--importance", "-1"},
         ErrorKind::InvalidValue,
         "a value is required for '--importance <IMPORTANCE>' but none was supplied",
         create_usage,
         {"--importance <IMPORTANCE>"}},
        {{"--json=yes", "status"},
         ErrorKind::TooManyValues,
         "unexpected value 'yes' for '--json' found; no more were expected",
         root_usage,
         {"--json"}},
        {{"memories", "search", "q", "--explain="},
         ErrorKind::TooManyValues,
         "unexpected value '' for '--explain' found; no more were expected",
         search_usage,
         {"--explain"}},
        {{"memories", "search", "q", "-e=1"},
         ErrorKind::TooManyValues,
         "unexpected value '1' for '--explain' found; no more were expected",
         search_usage,
         {"--explain"}},
        {{"memories", "evolves", "a", "--decision", "keep-memory"},
         ErrorKind::WrongNumberOfValues,
         "2 values required for '<MEMORY_IDS> <MEMORY_IDS>' but 1 was provided",
         evolves_usage,
         {"<MEMORY_IDS> <MEMORY_IDS>"}},
        // A bad value is found while matching, before the missing query is noticed.
        {{"memories", "search", "--limit", "0"},
         ErrorKind::ValueValidation,
         "invalid value '0' for '--limit <LIMIT>': 0 is not in 1..=200",
         search_usage,
         {"--limit <LIMIT>"}},
    });
}

// The verb follows the number of values given and not the number required: one value "was
// provided", as in the table above, and two "were provided" here. The small tree built for this
// also shows the id `pair` in capitals, once for each of its three values.
TEST(ParserErrorsTest, WrongNumberSaysWereForSeveral) {
    Command root{"p"};
    root.arg(Arg::positional("pair").num_args(3).required());
    auto outcome = parse(root, {"p", "a", "b"});
    // std::get throws when the variant holds the other type, so the test has to stop here if the
    // parse succeeded.
    ASSERT_TRUE(std::holds_alternative<ParseError>(outcome));
    EXPECT_EQ(
        std::get<ParseError>(outcome).message,
        framed("3 values required for '<PAIR> <PAIR> <PAIR>' but 2 were provided", "p [OPTIONS] <PAIR> <PAIR> <PAIR>"));
}

TEST(ParserErrorsTest, RenderErrorUsesTheRootUsage) {
    // No command line is parsed here. The caller supplies the kind, the finished text and the
    // names, and render_error adds the frame. The name "limit" must come back unchanged, without
    // being turned into '--limit <LIMIT>'.
    const ParseError error = render_error(test_tree(), "tolv", ErrorKind::MissingRequiredArgument,
                                          "the following required argument was not provided: limit", {"limit"});
    EXPECT_EQ(error.kind, ErrorKind::MissingRequiredArgument);
    EXPECT_EQ(error.message, framed("the following required argument was not provided: limit", root_usage));
    EXPECT_EQ(error.invalid_args, Words{"limit"});
    // Guards the split between real errors and the help and version texts, which use the same
    // ParseError type.
    EXPECT_FALSE(error.is_help_or_version());
}

}  // namespace
}  // namespace tolv::cli::test
