// Command lines of `memories` that the parser refuses: the error kind, the first line of the
// message and the argument it names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/grammar/grammar_test_support.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

// Heading shared by the rows where an argument is absent. It stops at the colon because the absent
// arguments follow on lines of their own, so the same text fits `search` and `link add`. Those
// rows are told apart by their fourth field, such as {"<QUERY>..."}, and some also by a fifth that
// carries the two-space indent of the listed argument.
const std::string missing_required = "error: the following required arguments were not provided:";

// Builds the first line for a refused value. `option` is the full display form with its
// placeholder, even when the line typed a short name: `-n 1.5` is expected as invalid value '1.5'
// for '--limit <LIMIT>': invalid digit found in string. Callers leave `reason` out for options
// with a fixed set of choices, whose rows give the possible values in the fifth field instead.
std::string invalid(const std::string& value, const std::string& option, const std::string& reason = {}) {
    // The parentheses around the conditional are needed, since + binds tighter than ?: and the
    // text built so far would otherwise become part of the condition. An empty reason drops the
    // colon as well, so the line ends right after the option's closing quote.
    return "error: invalid value '" + value + "' for '" + option + "'" + (reason.empty() ? "" : ": " + reason);
}

// Expected when an option has nothing it can take as its value: it ends the line, as in `search q
// --mode`, or the next token looks like an option, as in `--labels --stdin` or `-i -1`. The kind
// is then InvalidValue. An empty value is a different case: `--importance=` does supply one, which
// then fails number conversion as ValueValidation.
std::string missing_value(const std::string& option) {
    return "error: a value is required for '" + option + "' but none was supplied";
}

// Serves both unknown options and surplus positionals, which share the kind UnknownArgument. `arg`
// is the token as typed and has no placeholder: `add a b` names 'b', and `add n --memory-id X`
// names '--memory-id' without its would-be value.
std::string unexpected(const std::string& arg) {
    return "error: unexpected argument '" + arg + "' found";
}

// `arg` is the canonical display form: with a placeholder for an option that takes a value
// ('--limit <LIMIT>'), bare for a flag ('--stdin'). The spelling typed does not matter, so `-n 1
// -n 2` is reported under --limit.
std::string repeated(const std::string& arg) {
    return "error: the argument '" + arg + "' cannot be used multiple times";
}

// Verb names are matched whole and with case, so `List` is refused although `list` exists. The
// refused word is named alone, without the verbs before it: `memories link frob` reports 'frob'.
// The first row goes through the alias `m` to show that it leads to the same refusals as
// `memories`.
TEST(MemoriesErrorsTest, Family) {
    // A row gives the arguments, the error kind, the first line of the message, the arguments the
    // error names and, optionally, further text to expect. Here the fifth field is the tip for a
    // near miss: 'lis' suggests 'list' and 'revize' suggests 'revise'. The rows for 'List' and
    // 'frob' expect no tip.
    expect_refusals({
        {{"m", "lis"},
         ErrorKind::InvalidSubcommand,
         "error: unrecognized subcommand 'lis'",
         {"lis"},
         "tip: a similar subcommand exists: 'list'"},
        {{"memories", "List"}, ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'List'", {"List"}},
        {{"memories", "link", "frob"}, ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'frob'", {"frob"}},
        {{"memories", "evolves", "revize"},
         ErrorKind::InvalidSubcommand,
         "error: unrecognized subcommand 'revize'",
         {"revize"},
         "tip: a similar subcommand exists: 'revise'"},
    });
}

// A global flag does not count as a verb, so both `memories` and `memories evolves` still lack one
// after --json. `memories link --json` behaves differently: it parses, and the Link test in
// args_test.cpp holds it to that, so the two groups must not be given one common rule.
TEST(MemoriesErrorsTest, MissingSubcommandWhenOnlyAGlobalFlagFollows) {
    // Both elements spell out Argv because a range-for cannot deduce an element type from nested
    // plain braces.
    for (const Argv& args : {Argv{"memories", "--json"}, Argv{"memories", "evolves", "--json"}}) {
        const ParseError error = parse_error(args);
        // Only the kind is checked here, not the wording. The casts make a mismatch print as two
        // plain integers, and the streamed message then shows which refusal came instead.
        EXPECT_EQ(static_cast<int>(error.kind), static_cast<int>(ErrorKind::MissingSubcommand)) << error.message;
    }
}

// Limits are unsigned 32-bit here: 4294967295 is 2^32 - 1, so 4294967296 is the first value past
// the top. It is still a well-formed number and fails on range, while 1.5 fails earlier on its
// digits. A negative number reaches the range check only when attached, as in `--limit=-1`;
// detached, as in `-i -1`, it is read as an option and --importance is left without a value.
TEST(MemoriesErrorsTest, SearchAndAdd) {
    // In `search`, --importance is another spelling of --importance-min, so the error names the
    // latter; in `add` it is an option of its own. The float rows fix what is no number:
    // hexadecimal (0x10), an exponent without digits (1e), a lone dot and a leading space. `add`
    // also refuses --memory-id, --source-thread-id and --temporal-context, which are names of
    // record fields; the options that fill those fields are --id, --source-thread and --when.
    expect_refusals({
        {{"memories", "search"}, ErrorKind::MissingRequiredArgument, missing_required, {"<QUERY>..."}, "  <QUERY>..."},
        {{"memories", "search", "-x"}, ErrorKind::UnknownArgument, unexpected("-x"), {"-x"}},
        {{"memories", "search", "q", "-n", "4294967296"},
         ErrorKind::ValueValidation,
         invalid("4294967296", "--limit <LIMIT>", "4294967296 is not in 0..=4294967295"),
         {"--limit <LIMIT>"}},
        {{"memories", "search", "q", "-n", "1.5"},
         ErrorKind::ValueValidation,
         invalid("1.5", "--limit <LIMIT>", "invalid digit found in string"),
         {"--limit <LIMIT>"}},
        {{"memories", "search", "q", "--limit=-1"},
         ErrorKind::ValueValidation,
         invalid("-1", "--limit <LIMIT>", "-1 is not in 0..=4294967295"),
         {"--limit <LIMIT>"}},
        {{"memories", "search", "q", "--importance", "high"},
         ErrorKind::ValueValidation,
         invalid("high", "--importance-min <IMPORTANCE_MIN>", "invalid float literal"),
         {"--importance-min <IMPORTANCE_MIN>"}},
        {{"memories", "search", "q", "--mode"},
         ErrorKind::InvalidValue,
         missing_value("--mode <MODE>"),
         {"--mode <MODE>"}},
        {{"memories", "search", "q", "-n", "1", "-n", "2"},
         ErrorKind::ArgumentConflict,
         repeated("--limit <LIMIT>"),
         {"--limit <LIMIT>"}},
        {{"memories", "add", "note", "-i", "abc"},
         ErrorKind::ValueValidation,
         invalid("abc", "--importance <IMPORTANCE>", "invalid float literal"),
         {"--importance <IMPORTANCE>"}},
        {{"memories", "add", "note", "--importance="},
         ErrorKind::ValueValidation,
         invalid("", "--importance <IMPORTANCE>", "cannot parse float from empty string"),
         {"--importance <IMPORTANCE>"}},
        {{"memories", "add", "note", "-i", "0x10"},
         ErrorKind::ValueValidation,
         invalid("0x10", "--importance <IMPORTANCE>", "invalid float literal"),
         {"--importance <IMPORTANCE>"}},
        {{"memories", "add", "note", "-i", "1e"},
         ErrorKind::ValueValidation,
         invalid("1e", "--importance <IMPORTANCE>", "invalid float literal"),
         {"--importance <IMPORTANCE>"}},
        {{"memories", "add", "note", "-i", "."},
         ErrorKind::ValueValidation,
         invalid(".", "--importance <IMPORTANCE>", "invalid float literal"),
         {"--importance <IMPORTANCE>"}},
        {{"memories", "add", "note", "-i", " 1"},
         ErrorKind::ValueValidation,
         invalid(" 1", "--importance <IMPORTANCE>", "invalid float literal"),
         {"--importance <IMPORTANCE>"}},
        {{"memories", "add", "note", "-i", "-1"},
         ErrorKind::InvalidValue,
         missing_value("--importance <IMPORTANCE>"),
         {"--importance <IMPORTANCE>"}},
        {{"memories", "add", "a", "b"}, ErrorKind::UnknownArgument, unexpected("b"), {"b"}},
        {{"memories", "add", "-x"}, ErrorKind::UnknownArgument, unexpected("-x"), {"-x"}},
        {{"memories", "add", "n", "--memory-id", "X"},
         ErrorKind::UnknownArgument,
         unexpected("--memory-id"),
         {"--memory-id"}},
        {{"memories", "add", "n", "--source-thread-id", "X"},
         ErrorKind::UnknownArgument,
         unexpected("--source-thread-id"),
         {"--source-thread-id"}},
        {{"memories", "add", "n", "--temporal-context", "past"},
         ErrorKind::UnknownArgument,
         unexpected("--temporal-context"),
         {"--temporal-context"}},
        {{"memories", "add", "n", "--title", "a", "--title", "b"},
         ErrorKind::ArgumentConflict,
         repeated("--title <TITLE>"),
         {"--title <TITLE>"}},
        {{"memories", "add", "n", "--label"},
         ErrorKind::InvalidValue,
         missing_value("--label <LABEL>"),
         {"--label <LABEL>"}},
        {{"memories", "add", "n", "--labels", "--stdin"},
         ErrorKind::InvalidValue,
         missing_value("--labels <LABELS>"),
         {"--labels <LABELS>"}},
    });
}

// The limit of `list` starts at 1, while that of `search` starts at 0. So `list -n 0` is refused
// with the range 1..=4294967295 in its reason, although `search q -n 0` parses. Whoever shares one
// limit definition between the two verbs breaks one of these tests.
TEST(MemoriesErrorsTest, ShowListUpdate) {
    // `list` has --importance-min but not the shorter --importance that `search` accepts, and the
    // short form is not completed as a prefix either: it is an unknown argument. An empty token
    // after --importance-min counts as a supplied value, so it fails in float conversion and not
    // as a missing value.
    expect_refusals({
        {{"memories", "show"}, ErrorKind::MissingRequiredArgument, missing_required, {"<ID>"}},
        {{"memories", "show", "A", "B"}, ErrorKind::UnknownArgument, unexpected("B"), {"B"}},
        {{"memories", "show", "A", "--space", "S", "--space", "T"},
         ErrorKind::ArgumentConflict,
         repeated("--space <SPACE>"),
         {"--space <SPACE>"}},
        {{"memories", "list", "-n", "0"},
         ErrorKind::ValueValidation,
         invalid("0", "--limit <LIMIT>", "0 is not in 1..=4294967295"),
         {"--limit <LIMIT>"}},
        {{"memories", "list", "--limit=-1"},
         ErrorKind::ValueValidation,
         invalid("-1", "--limit <LIMIT>", "-1 is not in 1..=4294967295"),
         {"--limit <LIMIT>"}},
        {{"memories", "list", "-n", "4294967296"},
         ErrorKind::ValueValidation,
         invalid("4294967296", "--limit <LIMIT>", "4294967296 is not in 1..=4294967295"),
         {"--limit <LIMIT>"}},
        {{"memories", "list", "--importance-min", ""},
         ErrorKind::ValueValidation,
         invalid("", "--importance-min <IMPORTANCE_MIN>", "cannot parse float from empty string"),
         {"--importance-min <IMPORTANCE_MIN>"}},
        {{"memories", "list", "--importance", "1"},
         ErrorKind::UnknownArgument,
         unexpected("--importance"),
         {"--importance"}},
        {{"memories", "list", "--offset", "1"}, ErrorKind::UnknownArgument, unexpected("--offset"), {"--offset"}},
        {{"memories", "update"}, ErrorKind::MissingRequiredArgument, missing_required, {"<ID>"}},
        {{"memories", "update", "ID", "-i", "1", "-i", "2"},
         ErrorKind::ArgumentConflict,
         repeated("--importance <IMPORTANCE>"),
         {"--importance <IMPORTANCE>"}},
        {{"memories", "update", "ID", "-i", "x"},
         ErrorKind::ValueValidation,
         invalid("x", "--importance <IMPORTANCE>", "invalid float literal"),
         {"--importance <IMPORTANCE>"}},
    });
}

// The verbs differ in how many ids they take. `delete` needs at least one and accepts several,
// hence the dots in <ID>...; `archive` and `forget` take one and refuse a second. `supersede`
// takes two, filled from the left: with only x the absent one is <NEW_ID>, and with x y z the
// surplus is z.
TEST(MemoriesErrorsTest, Lifecycle) {
    // A flag given a value has a kind of its own: `--force=yes` is TooManyValues, and the message
    // quotes both the value and the flag. `--force` belongs to `delete` and `forget` but is
    // unknown to `archive`. `deprecate` spells its option --replacement, so the longer name of the
    // record field is refused.
    expect_refusals({
        {{"memories", "delete"}, ErrorKind::MissingRequiredArgument, missing_required, {"<ID>..."}},
        {{"memories", "delete", "a", "--yes"}, ErrorKind::UnknownArgument, unexpected("--yes"), {"--yes"}},
        {{"memories", "delete", "a", "--force=yes"},
         ErrorKind::TooManyValues,
         "error: unexpected value 'yes' for '--force' found; no more were expected",
         {"--force"}},
        {{"memories", "archive"}, ErrorKind::MissingRequiredArgument, missing_required, {"<ID>"}},
        {{"memories", "archive", "A", "B"}, ErrorKind::UnknownArgument, unexpected("B"), {"B"}},
        {{"memories", "archive", "A", "--force"}, ErrorKind::UnknownArgument, unexpected("--force"), {"--force"}},
        {{"memories", "forget", "A", "--reason", "a", "--reason", "b"},
         ErrorKind::ArgumentConflict,
         repeated("--reason <REASON>"),
         {"--reason <REASON>"}},
        {{"memories", "forget", "A", "B"}, ErrorKind::UnknownArgument, unexpected("B"), {"B"}},
        {{"memories", "deprecate", "A", "--replacement-memory-id", "B"},
         ErrorKind::UnknownArgument,
         unexpected("--replacement-memory-id"),
         {"--replacement-memory-id"}},
        {{"memories", "deprecate", "A", "--reason"},
         ErrorKind::InvalidValue,
         missing_value("--reason <REASON>"),
         {"--reason <REASON>"}},
        {{"memories", "supersede", "x"}, ErrorKind::MissingRequiredArgument, missing_required, {"<NEW_ID>"}},
        {{"memories", "supersede", "x", "y", "z"}, ErrorKind::UnknownArgument, unexpected("z"), {"z"}},
    });
}

// A move needs a target, given by --to-space or --to-space-id but not both. With neither, the
// error names only --to-space, although the id form alone would do. For two options that exclude
// each other, the one typed later is blamed first in the message, so each pair appears in both
// orders: `--to-space W --to-space-id S1` blames --to-space-id, and the reverse blames --to-space.
TEST(MemoriesErrorsTest, MoveAndReclassify) {
    // The rows on --all-in-space still pass `--to-space W`, so that a missing target cannot be the
    // error instead of the conflict. Empty text has a reason per number type: "cannot parse
    // integer" for --scan-limit, "cannot parse float" for the importance options above.
    // --wait-timeout takes a bare number, so the unit in `2m` makes it an invalid float.
    expect_refusals({
        {{"memories", "move", "A"},
         ErrorKind::MissingRequiredArgument,
         missing_required,
         {"--to-space <TARGET_SPACE>"},
         "  --to-space <TARGET_SPACE>"},
        {{"memories", "move", "A", "--to-space", "W", "--to-space-id", "S1"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--to-space-id <TARGET_SPACE_ID>' cannot be used with '--to-space <TARGET_SPACE>'",
         {"--to-space-id <TARGET_SPACE_ID>"}},
        {{"memories", "move", "A", "--to-space-id", "S1", "--to-space", "W"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--to-space <TARGET_SPACE>' cannot be used with '--to-space-id <TARGET_SPACE_ID>'",
         {"--to-space <TARGET_SPACE>"}},
        {{"memories", "move", "--to-space", "W", "--all-in-space", "O", "--all-in-space-id", "P"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--all-in-space-id <ALL_IN_SPACE_ID>' cannot be used with '--all-in-space "
         "<ALL_IN_SPACE>'",
         {"--all-in-space-id <ALL_IN_SPACE_ID>"}},
        {{"memories", "move", "--to-space", "W", "--all-in-space-id", "P", "--all-in-space", "O"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--all-in-space <ALL_IN_SPACE>' cannot be used with '--all-in-space-id "
         "<ALL_IN_SPACE_ID>'",
         {"--all-in-space <ALL_IN_SPACE>"}},
        {{"memories", "reclassify-types", "--limit", "4294967296"},
         ErrorKind::ValueValidation,
         invalid("4294967296", "--limit <LIMIT>", "4294967296 is not in 0..=4294967295"),
         {"--limit <LIMIT>"}},
        {{"memories", "reclassify-types", "--limit", "ten"},
         ErrorKind::ValueValidation,
         invalid("ten", "--limit <LIMIT>", "invalid digit found in string"),
         {"--limit <LIMIT>"}},
        {{"memories", "reclassify-types", "--scan-limit", ""},
         ErrorKind::ValueValidation,
         invalid("", "--scan-limit <SCAN_LIMIT>", "cannot parse integer from empty string"),
         {"--scan-limit <SCAN_LIMIT>"}},
        {{"memories", "reclassify-types", "--min-confidence", "high"},
         ErrorKind::ValueValidation,
         invalid("high", "--min-confidence <MIN_CONFIDENCE>", "invalid float literal"),
         {"--min-confidence <MIN_CONFIDENCE>"}},
        {{"memories", "reclassify-types", "--wait-timeout", "2m"},
         ErrorKind::ValueValidation,
         invalid("2m", "--wait-timeout <WAIT_TIMEOUT>", "invalid float literal"),
         {"--wait-timeout <WAIT_TIMEOUT>"}},
    });
}

// Required options and required positionals are refused alike. `link add A B` lacks --type, which
// is named with its placeholder <RELATION_TYPE>. In `link add A --type t` the A fills the source,
// so <TARGET_ID> is the one reported.
TEST(MemoriesErrorsTest, Link) {
    // A value outside a fixed set is InvalidValue with no reason, unlike a malformed number, which
    // is ValueValidation with one. Choices are matched with case, so OUT is not `out`. The set for
    // --status belongs to `link update`: it refuses `archived`, which `link list` accepts. A
    // detached `--strength -1` leaves the option without a value, whereas `link add` accepts the
    // attached `--strength=-1`.
    expect_refusals({
        {{"memories", "link", "add", "A", "B"},
         ErrorKind::MissingRequiredArgument,
         missing_required,
         {"--type <RELATION_TYPE>"}},
        {{"memories", "link", "add", "A", "--type", "t"},
         ErrorKind::MissingRequiredArgument,
         missing_required,
         {"<TARGET_ID>"}},
        {{"memories", "link", "add", "A", "B", "--type", "t", "--strength", "strong"},
         ErrorKind::ValueValidation,
         invalid("strong", "--strength <STRENGTH>", "invalid float literal"),
         {"--strength <STRENGTH>"}},
        {{"memories", "link", "list"}, ErrorKind::MissingRequiredArgument, missing_required, {"<MEMORY_ID>"}},
        {{"memories", "link", "list", "M", "--direction", "OUT"},
         ErrorKind::InvalidValue,
         invalid("OUT", "--direction <DIRECTION>"),
         {"--direction <DIRECTION>"},
         "  [possible values: out, in, both]"},
        {{"memories", "link", "list", "M", "--limit=-1"},
         ErrorKind::ValueValidation,
         invalid("-1", "--limit <LIMIT>", "-1 is not in 0..=4294967295"),
         {"--limit <LIMIT>"}},
        {{"memories", "link", "list", "M", "-n", "4294967296"},
         ErrorKind::ValueValidation,
         invalid("4294967296", "--limit <LIMIT>", "4294967296 is not in 0..=4294967295"),
         {"--limit <LIMIT>"}},
        {{"memories", "link", "list", "M", "-n", "2.5"},
         ErrorKind::ValueValidation,
         invalid("2.5", "--limit <LIMIT>", "invalid digit found in string"),
         {"--limit <LIMIT>"}},
        {{"memories", "link", "update", "R", "--status", "archived"},
         ErrorKind::InvalidValue,
         invalid("archived", "--status <STATUS>"),
         {"--status <STATUS>"},
         "  [possible values: active, suggested, dismissed, deleted]"},
        {{"memories", "link", "update", "R", "--strength", "-1"},
         ErrorKind::InvalidValue,
         missing_value("--strength <STRENGTH>"),
         {"--strength <STRENGTH>"}},
        {{"memories", "link", "update"}, ErrorKind::MissingRequiredArgument, missing_required, {"<RELATION_ID>"}},
        {{"memories", "link", "delete"}, ErrorKind::MissingRequiredArgument, missing_required, {"<RELATION_ID>"}},
        {{"memories", "link", "delete", "R", "S"}, ErrorKind::UnknownArgument, unexpected("S"), {"S"}},
    });
}

// `revise` takes exactly two ids, and a wrong count is refused in three ways. None at all is a
// missing required argument, one is WrongNumberOfValues ("2 values required ... but 1 was
// provided"), and a third is an unexpected argument named by its own text. Both slots are shown
// together as '<MEMORY_IDS> <MEMORY_IDS>'.
TEST(MemoriesErrorsTest, Evolves) {
    // The rows on the id count pass a valid --decision, so that its absence cannot be what is
    // refused. --decision and --relation each have a fixed set: `supports` is accepted as a --type
    // of `link add` but is no relation here. The placeholder of --apply-plan is <PLAN_ID>, which
    // cannot be derived from the option's name.
    expect_refusals({
        {{"memories", "evolves", "revise", "A", "--decision", "mark-unrelated"},
         ErrorKind::WrongNumberOfValues,
         "error: 2 values required for '<MEMORY_IDS> <MEMORY_IDS>' but 1 was provided",
         {"<MEMORY_IDS> <MEMORY_IDS>"}},
        {{"memories", "evolves", "revise", "A", "B", "C", "--decision", "mark-unrelated"},
         ErrorKind::UnknownArgument,
         unexpected("C"),
         {"C"}},
        {{"memories", "evolves", "revise", "A", "B"},
         ErrorKind::MissingRequiredArgument,
         missing_required,
         {"--decision <DECISION>"}},
        {{"memories", "evolves", "revise", "--decision", "keep-memory"},
         ErrorKind::MissingRequiredArgument,
         missing_required,
         {"<MEMORY_IDS> <MEMORY_IDS>"}},
        {{"memories", "evolves", "revise", "A", "B", "--decision", "Keep-Memory"},
         ErrorKind::InvalidValue,
         invalid("Keep-Memory", "--decision <DECISION>"),
         {"--decision <DECISION>"},
         "  [possible values: keep-memory, keep-both-linked, mark-unrelated]"},
        {{"memories", "evolves", "revise", "A", "B", "--decision", "keep-memory", "--relation", "supports"},
         ErrorKind::InvalidValue,
         invalid("supports", "--relation <RELATION>"),
         {"--relation <RELATION>"},
         "  [possible values: confirms, challenges]"},
        {{"memories", "evolves", "revise", "A", "B", "--decision", "keep-memory", "--apply-plan", "P", "--apply-plan",
          "Q"},
         ErrorKind::ArgumentConflict,
         repeated("--apply-plan <PLAN_ID>"),
         {"--apply-plan <PLAN_ID>"}},
    });
}

// No flag of the family is repeatable: a second occurrence is refused like a repeated option.
TEST(MemoriesErrorsTest, RepeatedFlag) {
    // Occurrences are counted per flag and not per spelling: `-f --force` is a repeat, reported
    // under the long name. The lines are otherwise complete, with `--to-space W` for `move` and
    // `--type t` for `link add`, so that a missing argument cannot hide the repeat.
    expect_refusals({
        {{"memories", "add", "n", "--stdin", "--stdin"}, ErrorKind::ArgumentConflict, repeated("--stdin"), {"--stdin"}},
        {{"memories", "delete", "a", "-f", "--force"}, ErrorKind::ArgumentConflict, repeated("--force"), {"--force"}},
        {{"memories", "move", "A", "--to-space", "W", "--dry-run", "--dry-run"},
         ErrorKind::ArgumentConflict,
         repeated("--dry-run"),
         {"--dry-run"}},
        {{"memories", "reclassify-types", "--apply", "--apply"},
         ErrorKind::ArgumentConflict,
         repeated("--apply"),
         {"--apply"}},
        {{"memories", "link", "add", "A", "B", "--type", "t", "--bidirectional", "--bidirectional"},
         ErrorKind::ArgumentConflict,
         repeated("--bidirectional"),
         {"--bidirectional"}},
    });
}

}  // namespace
}  // namespace tolv::cli
