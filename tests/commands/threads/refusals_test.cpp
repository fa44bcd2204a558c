// Command lines the `threads` grammar refuses: the error kind, the first line of the rendered
// message and the argument the error names; and the errors of the readers and the verb table on
// incomplete matches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/family.h"
#include "cli/grammar/grammar_test_support.h"
#include "cli/grammar/reading.h"
#include "commands/threads/threads.h"
#include "core/context.h"
#include "core/env.h"
#include "support/captured_streams.h"
#include "support/manual_clock.h"
#include "support/memory_file_system.h"

namespace tolv {
// Most tests here are tables of command lines handed to expect_refusals, where each row breaks one
// rule of the grammar and is otherwise complete, so the expected error can have only one cause.
// The last two tests go past the parser: one reads a record out of empty matches, and the other
// hands hand-built matches to the run function of threads_family, declared here, and expects a
// thrown ReadError with nothing printed. No row needs a server, since a refused line never gets as
// far as a command.
extern const cli::Family threads_family;
}  // namespace tolv

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

using K = ErrorKind;
// This first line is the same whichever argument is absent, so in the rows that use it only the
// last field tells which one the error must name.
const std::string missing = "error: the following required arguments were not provided:";

// Subcommand names must match in full and in case: "lst" is not taken for list, nor "Capture" for
// capture. The second row also shows that the family alias "t" leads to the same set of
// subcommands.
TEST(ThreadsRefusalsTest, SubcommandSet) {
    expect_refusals({
        {{"threads", "lst"}, K::InvalidSubcommand, "error: unrecognized subcommand 'lst'", {"lst"}},
        {{"t", "Capture"}, K::InvalidSubcommand, "error: unrecognized subcommand 'Capture'", {"Capture"}},
    });
}

// The two spellings of a negative limit fail differently. In --limit=-1 the value is attached, so
// it is read as a number and fails the range check; in --limit -1 the second word looks like an
// option, so --limit is left without a value. The same holds for --source -x, although that option
// takes text.
TEST(ThreadsRefusalsTest, ListSearchShow) {
    // The value 4294967296 is one above the largest limit allowed, 4294967295, so it parses as a
    // number and then fails on the range, while "ten" fails earlier, on its digits. In the show
    // row, -n and -m are both short forms of --limit, so giving one of each counts as a repeat and
    // the error uses the long name.
    expect_refusals({
        {{"threads", "list", "--limit", "4294967296"},
         K::ValueValidation,
         "error: invalid value '4294967296' for '--limit <LIMIT>': 4294967296 is not in 0..=4294967295",
         {"--limit <LIMIT>"}},
        {{"threads", "list", "--limit=-1"},
         K::ValueValidation,
         "error: invalid value '-1' for '--limit <LIMIT>': -1 is not in 0..=4294967295",
         {"--limit <LIMIT>"}},
        {{"threads", "list", "--offset", "ten"},
         K::ValueValidation,
         "error: invalid value 'ten' for '--offset <OFFSET>': invalid digit found in string",
         {"--offset <OFFSET>"}},
        {{"threads", "list", "--limit", "-1"},
         K::InvalidValue,
         "error: a value is required for '--limit <LIMIT>' but none was supplied",
         {"--limit <LIMIT>"}},
        {{"threads", "list", "--source", "-x"},
         K::InvalidValue,
         "error: a value is required for '--source <SOURCE>' but none was supplied",
         {"--source <SOURCE>"}},
        {{"threads", "search"}, K::MissingRequiredArgument, missing, {"<QUERY>..."}},
        {{"threads", "show"}, K::MissingRequiredArgument, missing, {"<ID>"}},
        {{"threads", "show", "T1", "T2"}, K::UnknownArgument, "error: unexpected argument 'T2' found", {"T2"}},
        {{"threads", "show", "T1", "-n", "3", "-m", "4"},
         K::ArgumentConflict,
         "error: the argument '--limit <LIMIT>' cannot be used multiple times",
         {"--limit <LIMIT>"}},
        {{"threads", "list", "--bogus"}, K::UnknownArgument, "error: unexpected argument '--bogus' found", {"--bogus"}},
    });
}

// These rows pin which flags depend on which. A session file needs a session id, and a batch size
// needs --checkpointed. On sync, both --distill and --checkpointed need --apply as well, since
// without it neither is accepted.
TEST(ThreadsRefusalsTest, SaveAndSync) {
    // When --full and --checkpointed meet, the error names the one typed later as the offender and
    // the earlier one as its partner, so swapping them swaps the message. The sync row with
    // --apply and a batch size still fails, because --apply does not stand in for --checkpointed.
    expect_refusals({
        {{"threads", "save"}, K::MissingRequiredArgument, missing, {"--from <HOST>"}},
        {{"threads", "save", "--from", "codex", "--checkpointed", "--full"},
         K::ArgumentConflict,
         "error: the argument '--full' cannot be used with '--checkpointed'",
         {"--full"}},
        {{"threads", "save", "--from", "codex", "--full", "--checkpointed"},
         K::ArgumentConflict,
         "error: the argument '--checkpointed' cannot be used with '--full'",
         {"--checkpointed"}},
        {{"threads", "save", "--from", "codex", "--session-file", "/f"},
         K::MissingRequiredArgument,
         missing,
         {"--session-id <SESSION_ID>"}},
        {{"threads", "save", "--from", "codex", "--checkpoint-batch-size", "500"},
         K::MissingRequiredArgument,
         missing,
         {"--checkpointed"}},
        {{"threads", "sync", "--from", "codex", "--distill"}, K::MissingRequiredArgument, missing, {"--apply"}},
        {{"threads", "sync", "--from", "codex", "--checkpointed"}, K::MissingRequiredArgument, missing, {"--apply"}},
        {{"threads", "sync", "--from", "codex", "--apply", "--checkpointed", "--full"},
         K::ArgumentConflict,
         "error: the argument '--full' cannot be used with '--checkpointed'",
         {"--full"}},
        {{"threads", "sync", "--from", "codex", "--apply", "--checkpoint-batch-size", "64"},
         K::MissingRequiredArgument,
         missing,
         {"--checkpointed"}},
        {{"threads", "sync", "--from", "codex", "--limit", "4294967296"},
         K::ValueValidation,
         "error: invalid value '4294967296' for '--limit <LIMIT>': 4294967296 is not in 0..=4294967295",
         {"--limit <LIMIT>"}},
        {{"threads", "sync", "--from", "codex", "--limit=-1"},
         K::ValueValidation,
         "error: invalid value '-1' for '--limit <LIMIT>': -1 is not in 0..=4294967295",
         {"--limit <LIMIT>"}},
        {{"threads", "sync", "--from", "codex", "--limit", "ten"},
         K::ValueValidation,
         "error: invalid value 'ten' for '--limit <LIMIT>': invalid digit found in string",
         {"--limit <LIMIT>"}},
        {{"threads", "sync", "--from", "a", "--from", "b"},
         K::ArgumentConflict,
         "error: the argument '--from <HOST>' cannot be used multiple times",
         {"--from <HOST>"}},
    });
}

// A batch of zero messages would leave the checkpointed upload loop without progress, so the
// smallest size is 1 on both commands.
TEST(ThreadsRefusalsTest, CheckpointBatchSizeRange) {
    // The quoted option name is the same in all four messages, so each row adds only the value and
    // the reason around it.
    const std::string option = "'--checkpoint-batch-size <CHECKPOINT_BATCH_SIZE>'";
    // Both prefixes already satisfy every other rule, so the batch size added at the end is the
    // only thing left to refuse. The sync line carries --apply because --checkpointed requires it
    // there.
    const std::vector<std::string> save{"threads", "save", "--from", "codex", "--checkpointed"};
    const std::vector<std::string> sync{"threads", "sync", "--from", "codex", "--apply", "--checkpointed"};
    for (const auto& command : {save, sync}) {
        // Copies the prefix before adding to it, so each row starts from the same command and no
        // row sees the tail of another.
        auto with = [&](std::vector<std::string> tail) {
            std::vector<std::string> args = command;
            args.insert(args.end(), tail.begin(), tail.end());
            return args;
        };
        // The four values fail at different stages. 0 and -5 parse but lie below the minimum of 1;
        // -5 is attached with "=" because a separate word would be taken for an option. "1e3"
        // fails on its digits, as exponents are not read. 9223372036854775808 is one above the
        // largest signed 64-bit number, so it fails while being parsed and gets the "too large"
        // message rather than the range message.
        expect_refusals({
            {with({"--checkpoint-batch-size", "0"}),
             K::ValueValidation,
             "error: invalid value '0' for " + option + ": 0 is not in 1..=9223372036854775807",
             {"--checkpoint-batch-size <CHECKPOINT_BATCH_SIZE>"}},
            {with({"--checkpoint-batch-size=-5"}),
             K::ValueValidation,
             "error: invalid value '-5' for " + option + ": -5 is not in 1..=9223372036854775807",
             {"--checkpoint-batch-size <CHECKPOINT_BATCH_SIZE>"}},
            {with({"--checkpoint-batch-size", "1e3"}),
             K::ValueValidation,
             "error: invalid value '1e3' for " + option + ": invalid digit found in string",
             {"--checkpoint-batch-size <CHECKPOINT_BATCH_SIZE>"}},
            {with({"--checkpoint-batch-size", "9223372036854775808"}),
             K::ValueValidation,
             "error: invalid value '9223372036854775808' for " + option + ": number too large to fit in target type",
             {"--checkpoint-batch-size <CHECKPOINT_BATCH_SIZE>"}},
        });
    }
}

// Every flag of these subcommands may be given once.
TEST(ThreadsRefusalsTest, RepeatedFlagsAreRefused) {
    // Each line carries the arguments its subcommand requires, so the repeat is its only mistake.
    // In the delete row -f and --force are two spellings of one flag, so they count as given
    // twice, and the message uses the long form.
    expect_refusals({
        {{"threads", "save", "--from", "codex", "--truncate", "--truncate"},
         K::ArgumentConflict,
         "error: the argument '--truncate' cannot be used multiple times",
         {"--truncate"}},
        {{"threads", "capture", "--from", "codex", "--session-id", "S1", "--sync", "--sync"},
         K::ArgumentConflict,
         "error: the argument '--sync' cannot be used multiple times",
         {"--sync"}},
        {{"threads", "delete", "T1", "-f", "--force"},
         K::ArgumentConflict,
         "error: the argument '--force' cannot be used multiple times",
         {"--force"}},
    });
}

// The worker takes a queue key, a lease token and a destination id, and each of its two rows
// leaves out one of them to show that the others do not make up for it. On capture, --all-projects
// is accepted only together with --sync.
TEST(ThreadsRefusalsTest, CaptureAndWorker) {
    expect_refusals({
        {{"threads", "capture", "--from", "claude-code"},
         K::MissingRequiredArgument,
         missing,
         {"--session-id <SESSION_ID>"}},
        {{"threads", "capture", "--from", "codex", "--session-id", "S1", "--all-projects"},
         K::MissingRequiredArgument,
         missing,
         {"--sync"}},
        {{"threads", "capture-worker", "--queue-key", "K", "--lease-token", "L"},
         K::MissingRequiredArgument,
         missing,
         {"--destination-id <DESTINATION_ID>"}},
        {{"threads", "capture-worker", "--lease-token", "L", "--destination-id", "D"},
         K::MissingRequiredArgument,
         missing,
         {"--queue-key <QUEUE_KEY>"}},
    });
}

// An idempotency key on import calls for an expected message count, so the key alone is refused.
// Roles are compared exactly: "User" fails just as "bot" does, with no folding of case.
TEST(ThreadsRefusalsTest, ImportCreateAppend) {
    // The count -1 is a separate word and looks like an option, so the error is about an absent
    // value and not about the range. 9223372036854775808 is one too many for a signed 64-bit
    // number and fails while it is parsed. The --space flag is simply unknown to append.
    expect_refusals({
        {{"threads", "import", "--idempotency-key", "K"},
         K::MissingRequiredArgument,
         missing,
         {"--expected-message-count <EXPECTED_MESSAGE_COUNT>"}},
        {{"threads", "create", "--content", "hello"}, K::MissingRequiredArgument, missing, {"--title <TITLE>"}},
        {{"threads", "append", "--content", "hi"}, K::MissingRequiredArgument, missing, {"<ID>"}},
        {{"threads", "append", "T1", "-c", "hi", "-r", "User"},
         K::InvalidValue,
         "error: invalid value 'User' for '--role <ROLE>'",
         {"--role <ROLE>"}},
        {{"threads", "append", "T1", "-c", "hi", "-r", "bot"},
         K::InvalidValue,
         "error: invalid value 'bot' for '--role <ROLE>'",
         {"--role <ROLE>"}},
        {{"threads", "append", "T1", "--expected-message-count", "-1"},
         K::InvalidValue,
         "error: a value is required for '--expected-message-count <EXPECTED_MESSAGE_COUNT>' but none was supplied",
         {"--expected-message-count <EXPECTED_MESSAGE_COUNT>"}},
        {{"threads", "import", "--expected-message-count", "9223372036854775808"},
         K::ValueValidation,
         "error: invalid value '9223372036854775808' for '--expected-message-count <EXPECTED_MESSAGE_COUNT>': number "
         "too large to fit in target type",
         {"--expected-message-count <EXPECTED_MESSAGE_COUNT>"}},
        {{"threads", "append", "T1", "--space", "W"},
         K::UnknownArgument,
         "error: unexpected argument '--space' found",
         {"--space"}},
    });
}

// A move without a target names --to-space as the absent argument, although --to-space-id would
// satisfy the rule as well. The two target flags exclude each other, as do the two flags for
// moving a whole Space, and the error blames the one typed later.
TEST(ThreadsRefusalsTest, DeleteMoveDistill) {
    // The type and level of a distillation come from fixed lists and must match exactly, so
    // "Simple_llm" fails on its capital letter alone. Triage accepts one thread at most, so a
    // second id is an unexpected argument.
    expect_refusals({
        {{"threads", "delete"}, K::MissingRequiredArgument, missing, {"<ID>"}},
        {{"threads", "move", "T1"}, K::MissingRequiredArgument, missing, {"--to-space <TARGET_SPACE>"}},
        {{"threads", "move", "T1", "--to-space", "A", "--to-space-id", "S1"},
         K::ArgumentConflict,
         "error: the argument '--to-space-id <TARGET_SPACE_ID>' cannot be used with '--to-space <TARGET_SPACE>'",
         {"--to-space-id <TARGET_SPACE_ID>"}},
        {{"threads", "move", "--to-space", "N", "--all-in-space", "Old", "--all-in-space-id", "S0"},
         K::ArgumentConflict,
         "error: the argument '--all-in-space-id <ALL_IN_SPACE_ID>' cannot be used with '--all-in-space "
         "<ALL_IN_SPACE>'",
         {"--all-in-space-id <ALL_IN_SPACE_ID>"}},
        {{"threads", "distill"}, K::MissingRequiredArgument, missing, {"<THREAD_ID>"}},
        {{"threads", "distill", "T1", "-t", "graph"},
         K::InvalidValue,
         "error: invalid value 'graph' for '--type <DISTILLATION_TYPE>'",
         {"--type <DISTILLATION_TYPE>"}},
        {{"threads", "distill", "T1", "-t", "Simple_llm"},
         K::InvalidValue,
         "error: invalid value 'Simple_llm' for '--type <DISTILLATION_TYPE>'",
         {"--type <DISTILLATION_TYPE>"}},
        {{"threads", "distill", "T1", "-l", "deep"},
         K::InvalidValue,
         "error: invalid value 'deep' for '--level <EXTRACTION_LEVEL>'",
         {"--level <EXTRACTION_LEVEL>"}},
        {{"threads", "triage", "T1", "T2"}, K::UnknownArgument, "error: unexpected argument 'T2' found", {"T2"}},
    });
}

// The list of values stands below the first line of the message, which is all the table rows
// compare, so this test searches the whole text. "simple" is a prefix of simple_llm and is still
// refused, so values cannot be shortened.
TEST(ThreadsRefusalsTest, ValueListMessageNamesThePossibleValues) {
    const ParseError error = parse_error({"threads", "distill", "T1", "-t", "simple"});
    EXPECT_NE(error.message.find("  [possible values: simple_llm, kdiredava_graph]\n"), std::string::npos)
        << error.message;
}

TEST(ThreadsRefusalsTest, TriageReaderNeverFails) {
    // Matches that hold nothing must give the same record as default construction, so a triage
    // without arguments is valid and the reader has no error to raise.
    EXPECT_TRUE(read_record<ThreadTriageArgs>(ArgMatches{}) == ThreadTriageArgs{});
}

// The verb table's own errors: no verb, or a name it does not hold (an alias of the family is no verb).
TEST(ThreadsRefusalsTest, VerbTableErrors) {
    struct Case {
        const char* name;
        ArgMatches matches;
        ErrorKind kind;
        std::string message;
    };
    // Builds matches by hand with a subcommand that has no arguments of its own. The parser would
    // refuse these names, so this is the way to bring them to the verb table.
    auto choosing = [](const std::string& name) {
        ArgMatches matches;
        matches.set_subcommand(name, ArgMatches{});
        return matches;
    };
    // "t" is accepted on a command line as another name for the family, but inside the family it
    // is looked up as a verb and not found.
    Case cases[] = {
        {"none", ArgMatches{}, K::MissingSubcommand, "a subcommand is required but one was not provided"},
        {"bogus", choosing("bogus"), K::InvalidSubcommand, "the subcommand 'bogus' wasn't recognized"},
        {"alias", choosing("t"), K::InvalidSubcommand, "the subcommand 't' wasn't recognized"},
    };
    for (auto& c : cases) {
        // New streams for each case, so the checks for empty output at the end speak of this case
        // alone.
        test::CapturedStreams captured;
        MapEnv env;
        test::ManualClock clock;
        test::MemoryFileSystem fs;
        // The context is given the addresses of the four objects above, so they are declared first
        // and outlive it.
        tolv::Context context(RunParts{&captured.io, &env, &clock, &fs, nullptr}, false, std::nullopt, {"threads"});
        try {
            threads_family.run(c.matches, context);
            // Reached only if run returns normally; without it a case that raised no error would
            // pass unnoticed.
            ADD_FAILURE() << c.name << ": ran without error";
        } catch (const ReadError& error) {
            EXPECT_EQ(error.kind, c.kind) << c.name;
            EXPECT_EQ(error.message, c.message) << c.name;
        }
        // The verb table only throws and prints nothing itself, so the message is left to whoever
        // catches the error.
        EXPECT_EQ(captured.out.str(), "") << c.name;
        EXPECT_EQ(captured.err.str(), "") << c.name;
    }
}

}  // namespace
}  // namespace tolv::cli
