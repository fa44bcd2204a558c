// argv -> the chosen verb's record: every subcommand's defaults, given values, lists, and the
// difference between an option left out (none) and one given an empty text.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "cli/grammar/grammar_test_support.h"
#include "commands/threads/threads.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

// Each command line chooses `threads {verb}`, and the verb's reader makes the expected record of it.
template <class Record>
void expect_cases(const std::string& verb, Record (*read)(const ArgMatches&), const std::vector<RecordCase<Record>>& cases) {
    // Each command line is parsed twice: parse_line gives the path, then parse_verb applies `read`
    // to make the record. The ASSERT leaves only this helper, not the calling test, so a line that
    // does not parse skips the remaining cases of its own verb while the next expect_cases call
    // still runs.
    for (const auto& c : cases) {
        const auto line = parse_line(c.args);
        ASSERT_TRUE(line.has_value());
        // The family is expected as "threads" even where a case typed the alias `t`.
        EXPECT_EQ(line->command_path, (std::vector<std::string>{"threads", verb})) << shown(c.args);
        // Records are compared with == inside EXPECT_TRUE, so a failure names the command line but
        // not the field that differs.
        EXPECT_TRUE(parse_verb(c.args, read) == c.expected) << shown(c.args);
    }
}

// A field that an expected record does not name keeps its default, so each case also claims that
// the options it leaves out stay unset. A new default in the grammar therefore has to be added to
// all cases of that verb that leave the option out.
TEST(ThreadsArgsTest, ListSearchShow) {
    // The limit goes up to 4294967295, the largest unsigned 32-bit value. Joining a value with `=`
    // lets it begin with a dash, as in `--source=-x`, and `--space-id=` gives an empty text, which
    // is not the same as leaving the option out.
    expect_cases<ThreadListArgs>(
        "list", read_record<ThreadListArgs>,
        {
            {{"threads", "list"}, ThreadListArgs{.limit = 10, .offset = 0}},
            {{"threads", "list", "-n", "5", "--offset", "20", "--source", "cursor"},
             ThreadListArgs{.limit = 5, .offset = 20, .source = "cursor"}},
            {{"threads", "list", "--limit", "4294967295"}, ThreadListArgs{.limit = 4294967295u, .offset = 0}},
            {{"threads", "list", "--source=-x", "--space", "Work", "--space-id="},
             ThreadListArgs{.limit = 10, .offset = 0, .source = "-x", .space = "Work", .space_id = ""}},
        });
    // The query words stay separate entries here, "release" and "notes"; joining them is left to
    // the search command. Options may stand before or after the words.
    expect_cases<ThreadSearchArgs>("search", read_record<ThreadSearchArgs>,
                                   {
                                       {{"threads", "search", "release", "notes", "-n", "3"},
                                        ThreadSearchArgs{.query = {"release", "notes"}, .limit = 3}},
                                       {{"threads", "search", "--source", "codex", "one"},
                                        ThreadSearchArgs{.query = {"one"}, .limit = 10, .source = "codex"}},
                                   });
    // Both `-m` and `--messages` fill the limit in `show`. The same letter means something else
    // elsewhere: the mode in `save`, the messages text in `import` and `append`. A content limit
    // of 0 is a given value and must stay distinct from no content limit, which is what the other
    // cases expect.
    expect_cases<ThreadShowArgs>(
        "show", read_record<ThreadShowArgs>,
        {
            {{"threads", "show", "T1"}, ThreadShowArgs{.id = "T1", .limit = 10, .offset = 0}},
            {{"threads", "show", "T1", "--content-limit", "0"},
             ThreadShowArgs{.id = "T1", .limit = 10, .content_limit = 0, .offset = 0}},
            {{"threads", "show", "T1", "-m", "3"}, ThreadShowArgs{.id = "T1", .limit = 3, .offset = 0}},
            {{"threads", "show", "T1", "--messages", "3"}, ThreadShowArgs{.id = "T1", .limit = 3, .offset = 0}},
            {{"threads", "show", "T1", "--offset", "7", "--space", "Work", "--space-id", "s1"},
             ThreadShowArgs{.id = "T1", .limit = 10, .offset = 7, .space = "Work", .space_id = "s1"}},
        });
}

// Left out, the project is ".", the mode "current" and the batch size 128. The batch size is
// filled in even without `--checkpointed`, so its presence in the record does not show that the
// user asked for checkpoints.
TEST(ThreadsArgsTest, Save) {
    // The grammar does not check the source or the mode: "anything" and "weird" arrive unchanged,
    // so code that uses the record has to deal with unknown names. `-s ""` gives an empty summary
    // rather than none. The batch size accepts a leading plus, "+500" being 500, and the cases run
    // from 1 up to 9223372036854775807, the largest signed 64-bit value. The last case goes
    // through the alias `t` and must still report the path `threads save`.
    expect_cases<ThreadSaveArgs>(
        "save", read_record<ThreadSaveArgs>,
        {
            {{"threads", "save", "--from", "codex"},
             ThreadSaveArgs{.source_app = "codex", .project = ".", .mode = "current", .checkpoint_batch_size = 128}},
            {{"threads",
              "save",
              "--from",
              "codex",
              "-p",
              "/w",
              "-m",
              "all",
              "-s",
              "",
              "--session-id",
              "S",
              "--session-file",
              "/f.jsonl",
              "--truncate",
              "--checkpointed",
              "--checkpoint-batch-size",
              "+500",
              "--space",
              "W",
              "--space-id",
              "s",
              "--agent-id",
              "a",
              "--host-agent-id",
              "h"},
             ThreadSaveArgs{.source_app = "codex",
                            .project = "/w",
                            .mode = "all",
                            .session_id = "S",
                            .session_file = "/f.jsonl",
                            .summary = "",
                            .truncate = true,
                            .checkpointed = true,
                            .checkpoint_batch_size = 500,
                            .space = "W",
                            .space_id = "s",
                            .agent_id = "a",
                            .host_agent_id = "h"}},
            {{"threads", "save", "--from", "anything", "--project=", "--mode", "weird", "--full"},
             ThreadSaveArgs{
                 .source_app = "anything", .project = "", .mode = "weird", .full = true, .checkpoint_batch_size = 128}},
            {{"threads", "save", "--from", "codex", "--checkpointed", "--checkpoint-batch-size", "9223372036854775807"},
             ThreadSaveArgs{.source_app = "codex",
                            .project = ".",
                            .mode = "current",
                            .checkpointed = true,
                            .checkpoint_batch_size = 9223372036854775807u}},
            {{"t", "save", "--from", "codex", "--checkpointed", "--checkpoint-batch-size", "1"},
             ThreadSaveArgs{.source_app = "codex",
                            .project = ".",
                            .mode = "current",
                            .checkpointed = true,
                            .checkpoint_batch_size = 1}},
        });
}

// Unlike `save` and `capture`, `sync` has no default project. A record without a project and one
// with "." from `-p .` are therefore different, and giving `sync` the "." default would erase that
// difference.
TEST(ThreadsArgsTest, Sync) {
    // `--session-dir` may be repeated and is not split at commas: "/a,b" and "/c" make two
    // entries, not three. A limit of 0 is kept as a given value, apart from the unset limit of the
    // first case, and 4294967295 is the upper end. `--all-projects` and `-p` are accepted
    // together, so the grammar does not choose between them.
    expect_cases<ThreadSyncArgs>(
        "sync", read_record<ThreadSyncArgs>,
        {
            {{"threads", "sync", "--from", "codex"},
             ThreadSyncArgs{.source_app = "codex", .checkpoint_batch_size = 128}},
            {{"threads", "sync", "--from", "codex", "--apply", "--distill"},
             ThreadSyncArgs{.source_app = "codex", .apply = true, .distill = true, .checkpoint_batch_size = 128}},
            {{"threads", "sync", "--from", "codex", "--apply", "--checkpointed", "--checkpoint-batch-size", "64"},
             ThreadSyncArgs{.source_app = "codex", .apply = true, .checkpointed = true, .checkpoint_batch_size = 64}},
            {{"threads", "sync", "--from", "codex", "--session-dir", "/a,b", "--session-dir", "/c"},
             ThreadSyncArgs{.source_app = "codex", .checkpoint_batch_size = 128, .session_dirs = {"/a,b", "/c"}}},
            {{"threads", "sync", "--from", "codex", "--limit", "0"},
             ThreadSyncArgs{.source_app = "codex", .checkpoint_batch_size = 128, .limit = 0}},
            {{"threads", "sync", "--from", "codex", "--limit", "4294967295"},
             ThreadSyncArgs{.source_app = "codex", .checkpoint_batch_size = 128, .limit = 4294967295u}},
            {{"threads",
              "sync",
              "--from",
              "codex",
              "-p",
              ".",
              "--all-projects",
              "--full",
              "--truncate",
              "--session-id",
              "S",
              "--hook-stdin",
              "--space",
              "W",
              "--space-id",
              "",
              "--agent-id",
              "a",
              "--host-agent-id",
              "h"},
             ThreadSyncArgs{.source_app = "codex",
                            .project = ".",
                            .all_projects = true,
                            .full = true,
                            .checkpoint_batch_size = 128,
                            .session_id = "S",
                            .hook_stdin = true,
                            .truncate = true,
                            .space = "W",
                            .space_id = "",
                            .agent_id = "a",
                            .host_agent_id = "h"}},
        });
}

// Neither verb is tied to one order of options: `capture` takes `-p` before `--from` as well as
// after it.
TEST(ThreadsArgsTest, CaptureAndWorker) {
    // The project defaults to "." and stays "." under `--all-projects`, so a reader of the record
    // must look at all_projects before it trusts the project. A transcript path may begin with a
    // dash when it is joined with `=`, and `--space-id=` is kept as an empty text beside a named
    // space.
    expect_cases<ThreadCaptureArgs>(
        "capture", read_record<ThreadCaptureArgs>,
        {
            {{"threads", "capture", "--from", "claude-code", "--session-id", "S1"},
             ThreadCaptureArgs{.source_app = "claude-code", .session_id = "S1", .project = "."}},
            {{"threads", "capture", "--from", "codex", "--session-id", "S1", "--all-projects", "--sync"},
             ThreadCaptureArgs{
                 .source_app = "codex", .session_id = "S1", .project = ".", .sync = true, .all_projects = true}},
            {{"threads", "capture", "-p", "/work/app", "--from", "cursor", "--session-id", "S1", "--transcript-path",
              "/tmp/t.jsonl"},
             ThreadCaptureArgs{.source_app = "cursor",
                               .session_id = "S1",
                               .project = "/work/app",
                               .transcript_path = "/tmp/t.jsonl"}},
            {{"threads", "capture", "--from", "cursor", "--session-id", "S1", "--space-id=", "--transcript-path=-x",
              "--space", "Work", "--agent-id", "a", "--host-agent-id", "h1"},
             ThreadCaptureArgs{.source_app = "cursor",
                               .session_id = "S1",
                               .project = ".",
                               .transcript_path = "-x",
                               .space = "Work",
                               .space_id = "",
                               .agent_id = "a",
                               .host_agent_id = "h1"}},
        });
    // The three values land unchanged in the record, with no defaults added.
    expect_cases<ThreadCaptureWorkerArgs>(
        "capture-worker", read_record<ThreadCaptureWorkerArgs>,
        {
            {{"threads", "capture-worker", "--queue-key", "K", "--lease-token", "L", "--destination-id", "D"},
             ThreadCaptureWorkerArgs{.queue_key = "K", .lease_token = "L", .destination_id = "D"}},
        });
}

// These three verbs share option names but not defaults: the source is "cli" for `create` and
// unset for `import`, while `append` fills in a role and a format.
TEST(ThreadsArgsTest, ImportCreateAppend) {
    // A bare `threads import` parses, and so does one that names a file, stdin and messages at
    // once. Whether a source of messages is missing, or which one wins, is not settled by the
    // grammar. The expected count is signed and may be negative: `--expected-message-count=-1` is
    // read as -1, not refused. Here `-s` is the source and `-t` the title.
    expect_cases<ThreadImportArgs>(
        "import", read_record<ThreadImportArgs>,
        {
            {{"threads", "import"}, ThreadImportArgs{}},
            {{"threads", "import", "--file", "a.md", "--stdin", "--messages", "[]"},
             ThreadImportArgs{.file = "a.md", .messages = "[]", .stdin = true}},
            {{"threads", "import", "--idempotency-key", "K", "--expected-message-count", "12"},
             ThreadImportArgs{.expected_message_count = 12, .idempotency_key = "K"}},
            {{"threads",
              "import",
              "-f",
              "a.json",
              "-m",
              "[{}]",
              "-t",
              "Title",
              "--id",
              "T9",
              "-s",
              "chatgpt",
              "--space",
              "W",
              "--space-id",
              "s",
              "--agent-id",
              "a",
              "--host-agent-id",
              "h1",
              "--expected-message-count=-1"},
             ThreadImportArgs{.file = "a.json",
                              .messages = "[{}]",
                              .title = "Title",
                              .thread_id = "T9",
                              .source = "chatgpt",
                              .space = "W",
                              .space_id = "s",
                              .agent_id = "a",
                              .host_agent_id = "h1",
                              .expected_message_count = -1}},
        });
    // `--title ""` is kept as an empty title, distinct from no title. The thread id is given with
    // `--id` and is optional here, while `show`, `append` and `delete` take it as a plain word.
    expect_cases<ThreadCreateArgs>("create", read_record<ThreadCreateArgs>,
                                   {
                                       {{"threads", "create", "-t", "Notes", "-c", "hello"},
                                        ThreadCreateArgs{.title = "Notes", .content = "hello", .source = "cli"}},
                                       {{"threads", "create", "--id", "T1", "--title", "", "--messages", "[]", "--file",
                                         "x.md", "--source", "web", "--space", "W", "--space-id", "s"},
                                        ThreadCreateArgs{.thread_id = "T1",
                                                         .title = "",
                                                         .messages = "[]",
                                                         .file = "x.md",
                                                         .source = "web",
                                                         .space = "W",
                                                         .space_id = "s"}},
                                   });
    // The role defaults to "user" and the format to "auto", and a format such as "anything" passes
    // unchecked. The second case has neither content, messages nor a file and still parses. The
    // expected count covers the whole signed 64-bit range; both ends are tried, since a narrower
    // type or a detour through a double would lose them.
    expect_cases<ThreadAppendArgs>(
        "append", read_record<ThreadAppendArgs>,
        {
            {{"threads", "append", "T1", "-c", "hi"},
             ThreadAppendArgs{.id = "T1", .content = "hi", .role = "user", .format = "auto"}},
            {{"threads", "append", "T1", "--idempotency-key", "K"},
             ThreadAppendArgs{.id = "T1", .role = "user", .format = "auto", .idempotency_key = "K"}},
            {{"threads", "append", "T1", "-m", "[]", "-r", "system", "-f", "x.md", "--format", "anything",
              "--no-deduplicate", "--expected-message-count=-9223372036854775808"},
             ThreadAppendArgs{.id = "T1",
                              .messages = "[]",
                              .role = "system",
                              .file = "x.md",
                              .format = "anything",
                              .no_deduplicate = true,
                              .expected_message_count = std::numeric_limits<std::int64_t>::min()}},
            {{"threads", "append", "T1", "--role", "assistant", "--expected-message-count", "9223372036854775807"},
             ThreadAppendArgs{.id = "T1",
                              .role = "assistant",
                              .format = "auto",
                              .expected_message_count = std::numeric_limits<std::int64_t>::max()}},
        });
}

// In `delete` and `move`, `-f` means force; in `triage`, as in `import` and `append`, it names a
// file. Moving a short option from one verb to another therefore changes what an existing command
// line does.
TEST(ThreadsArgsTest, DeleteMoveTriageDistill) {
    // With the id alone, the force, cascade and dry_run flags stay at their defaults; the second
    // case turns on all three at once, so the grammar sees no conflict between `-f` and
    // `--dry-run`.
    expect_cases<ThreadDeleteArgs>(
        "delete", read_record<ThreadDeleteArgs>,
        {
            {{"threads", "delete", "T1"}, ThreadDeleteArgs{.id = "T1"}},
            {{"threads", "delete", "T1", "-f", "--cascade", "--dry-run", "--space", "W", "--space-id", "s"},
             ThreadDeleteArgs{
                 .id = "T1", .force = true, .cascade = true, .dry_run = true, .space = "W", .space_id = "s"}},
        });
    // Three kinds of space must not be mixed up: `--to-space` is the target, `--all-in-space`
    // selects the threads to move, and `--space` fills the general space field. The ids are
    // optional, and ids together with `--all-in-space-id` parse too, so a selection that is empty
    // or given twice reaches the command. Each `--exclude` adds one id, in the order given.
    expect_cases<ThreadMoveArgs>(
        "move", read_record<ThreadMoveArgs>,
        {
            {{"threads", "move", "T1", "T2", "T3", "--to-space", "Work"},
             ThreadMoveArgs{.id = {"T1", "T2", "T3"}, .target_space = "Work"}},
            {{"threads", "move", "--to-space-id", "S1"}, ThreadMoveArgs{.target_space_id = "S1"}},
            {{"threads", "move", "--all-in-space", "Old", "--exclude", "T1", "--exclude", "T2", "--to-space", "New"},
             ThreadMoveArgs{.target_space = "New", .all_in_space = "Old", .exclude_thread_ids = {"T1", "T2"}}},
            {{"threads", "move", "T1", "--all-in-space-id", "S0", "--to-space", "New", "-f", "--dry-run", "--space",
              "A", "--space-id", "B"},
             ThreadMoveArgs{.id = {"T1"},
                            .target_space = "New",
                            .all_in_space_id = "S0",
                            .force = true,
                            .dry_run = true,
                            .space = "A",
                            .space_id = "B"}},
        });
    // The id, the content and the file are all optional and can be given together. `--content=`
    // must arrive as an empty text, so that the command can tell it from no content at all.
    expect_cases<ThreadTriageArgs>("triage", read_record<ThreadTriageArgs>,
                                   {
                                       {{"threads", "triage"}, ThreadTriageArgs{}},
                                       {{"threads", "triage", "T1", "-c", "text", "-f", "chat.jsonl"},
                                        ThreadTriageArgs{.thread_id = "T1", .content = "text", .file = "chat.jsonl"}},
                                       {{"threads", "triage", "--content="}, ThreadTriageArgs{.content = ""}},
                                   });
    // The type defaults to "simple_llm" while the level stays unset, and a level such as "swift"
    // passes unchecked. Giving `--type simple_llm` makes the same type as leaving it out, so the
    // record does not show whether the user chose it. `-t` is the type here, but the title in
    // `import` and `create`.
    expect_cases<ThreadDistillArgs>(
        "distill", read_record<ThreadDistillArgs>,
        {
            {{"threads", "distill", "T1"}, ThreadDistillArgs{.thread_id = "T1", .distillation_type = "simple_llm"}},
            {{"threads", "distill", "T1", "-t", "kdiredava_graph", "-l", "expert", "--triage"},
             ThreadDistillArgs{.thread_id = "T1",
                               .distillation_type = "kdiredava_graph",
                               .extraction_level = "expert",
                               .triage = true}},
            {{"threads", "distill", "T1", "--type", "simple_llm", "--level", "swift"},
             ThreadDistillArgs{.thread_id = "T1", .distillation_type = "simple_llm", .extraction_level = "swift"}},
        });
}

TEST(ThreadsArgsTest, HiddenAliasGivesTheSameRecordAndPath) {
    const auto alias = parse_line({"t", "show", "T1"});
    ASSERT_TRUE(alias);
    // The alias is resolved while parsing, so code that picks a handler by path needs to know only
    // "threads".
    EXPECT_EQ(alias->command_path, (std::vector<std::string>{"threads", "show"}));
    // The two records are compared with each other rather than with a written one, so this check
    // holds whatever the defaults of `show` are.
    EXPECT_TRUE(parse_verb({"t", "show", "T1"}, read_record<ThreadShowArgs>) ==
                parse_verb({"threads", "show", "T1"}, read_record<ThreadShowArgs>));
}

// Covers what the table above does not: the alias `t` and a `--json` placed before the family
// name, together on one worker command line.
TEST(ThreadsArgsTest, WorkerCommandLineAsTheCaptureHandlerWritesIt) {
    const Argv args{"--json", "t", "capture-worker", "--queue-key", "K", "--lease-token", "L", "--destination-id", "D"};
    const auto line = parse_line(args);
    ASSERT_TRUE(line.has_value());
    // The flag is reported on the parsed line, not in the verb's record, so it has to be checked
    // apart from the three values.
    EXPECT_TRUE(line->json);
    EXPECT_EQ(line->command_path, (std::vector<std::string>{"threads", "capture-worker"}));
    EXPECT_TRUE(parse_verb(args, read_record<ThreadCaptureWorkerArgs>) ==
                (ThreadCaptureWorkerArgs{.queue_key = "K", .lease_token = "L", .destination_id = "D"}));
}

}  // namespace
}  // namespace tolv::cli
