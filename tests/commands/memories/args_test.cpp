// Command lines of `memories` that parse, and the record each verb's reader makes of them.
#include "commands/memories/args.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cli/grammar/grammar_test_support.h"

// Expected records name only the fields a case sets; the rest keep their initial values.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

// Each line chooses the verb at `path` (aliases resolved) and reads into the expected record.
template <class Record>
void expect_records(const std::vector<std::string>& path, Record (*read)(const ArgMatches&),
                    const std::vector<RecordCase<Record>>& cases) {
    // The arguments of a case are used twice: parse_line gives the verb path, then parse_verb
    // applies `read` to give the record. A case can therefore fail on the path, on the record or
    // on both.
    for (const auto& c : cases) {
        const auto line = parse_line(c.args);
        // This must be an ASSERT because the next line dereferences `line`. It returns from this
        // helper only, so the calling test goes on with its next expect_records block, and the
        // remaining cases of this block are skipped. gtest also requires the helper to return void
        // for this.
        ASSERT_TRUE(line.has_value()) << shown(c.args);
        // The whole path is compared, so a case that starts with `m` must still yield "memories"
        // as the first element. A mismatch does not stop the case, and the record is checked as
        // well.
        EXPECT_EQ(line->command_path, path) << shown(c.args);
        // The comparison sits inside EXPECT_TRUE, so a failure prints the command line but not the
        // two records. The differing field has to be found by other means.
        EXPECT_TRUE(parse_verb(c.args, read) == c.expected) << shown(c.args);
    }
}

// Stands for both signs, as the cases write -inf for the negative one. Infinity equals itself, so
// these values can sit in an expected record and be compared with ==, which NaN cannot.
const double inf = std::numeric_limits<double>::infinity();

// The limit of 10 and the mode "normal" stand in the expected records even where the line does not
// set them: they are defaults that reach the record through parsing, not initial values of its
// fields. Changing either default means changing nearly all cases here. Designated initializers
// must also follow the order in which the record declares its fields, whatever order the command
// line uses.
TEST(MemoriesRecordsTest, Search) {
    // A token stays one query element even with a space in it, so "a b" c gives two elements.
    // After `--`, option-like words are query text. `labels` holds two lists: values of --label or
    // -l go to the first, values of --labels to the second and unsplit, so `--labels x,y -l z`
    // gives {{"z"}, {"x,y"}}. In the long case "one" and "two" are gathered in order from around
    // the options, "+7" reads as 7, and "not a date" passes because dates are kept as text.
    expect_records<MemSearchArgs>({"memories", "search"}, read_record<MemSearchArgs>, {
        {{"memories", "search", "release", "notes", "-n", "5", "--label", "ops"},
         {MemSearchArgs{.query = {"release", "notes"}, .limit = 5, .labels = {{"ops"}, {}}, .mode = "normal"}}},
        {{"m", "search", "a b", "c"}, {MemSearchArgs{.query = {"a b", "c"}, .limit = 10, .mode = "normal"}}},
        {{"memories", "search", "a", "b", "c"},
         {MemSearchArgs{.query = {"a", "b", "c"}, .limit = 10, .mode = "normal"}}},
        {{"memories", "search", "q", "-n", "0"}, {MemSearchArgs{.query = {"q"}, .limit = 0, .mode = "normal"}}},
        {{"memories", "search", "q", "--limit", "4294967295"},
         {MemSearchArgs{.query = {"q"}, .limit = 4294967295u, .mode = "normal"}}},
        {{"memories", "search", "--", "-x", "--limit"},
         {MemSearchArgs{.query = {"-x", "--limit"}, .limit = 10, .mode = "normal"}}},
        {{"memories", "search", "q", "--mode", "fast"}, {MemSearchArgs{.query = {"q"}, .limit = 10, .mode = "fast"}}},
        {{"memories", "search", "q", "--mode", "deep"}, {MemSearchArgs{.query = {"q"}, .limit = 10, .mode = "deep"}}},
        {{"memories", "search", "q", "--meta", "a=1", "--metadata", "b=2"},
         {MemSearchArgs{.query = {"q"}, .limit = 10, .metadata = {"a=1", "b=2"}, .mode = "normal"}}},
        {{"memories", "search", "q", "--importance", "0.5"},
         {MemSearchArgs{.query = {"q"}, .limit = 10, .mode = "normal", .importance_min = 0.5}}},
        {{"memories", "search", "q", "--importance-min", "0.5"},
         {MemSearchArgs{.query = {"q"}, .limit = 10, .mode = "normal", .importance_min = 0.5}}},
        {{"memories", "search", "q", "-t", "week"},
         {MemSearchArgs{.query = {"q"}, .limit = 10, .time_range = "week", .mode = "normal"}}},
        {{"memories", "search", "q", "--time", "week"},
         {MemSearchArgs{.query = {"q"}, .limit = 10, .time_range = "week", .mode = "normal"}}},
        // Every option, in an order unlike the declaration order; text values stay as typed.
        {{"memories",
          "search",
          "--space-id",
          "",
          "one",
          "--explain",
          "--include-history",
          "--unit-type",
          "fact",
          "--recorded-to",
          "2025-02",
          "--recorded-from",
          "not a date",
          "--event-to",
          "2024",
          "--event-from",
          "2023-01-01",
          "--labels",
          "x,y",
          "-l",
          "z",
          "--space",
          " Work ",
          "--importance-min=-2",
          "-t",
          "today",
          "two",
          "-n",
          "+7"},
         {MemSearchArgs{.query = {"one", "two"},
                        .limit = 7,
                        .time_range = "today",
                        .labels = {{"z"}, {"x,y"}},
                        .event_from = "2023-01-01",
                        .event_to = "2024",
                        .recorded_from = "not a date",
                        .recorded_to = "2025-02",
                        .include_history = true,
                        .unit_type = "fact",
                        .mode = "normal",
                        .explain = true,
                        .importance_min = -2,
                        .space = " Work ",
                        .space_id = ""}}},
    });
}

// `add` fills in an importance of 0.5 and the source "cli" when they are not given. Content is
// optional to the parser: no content without --stdin parses, and so do both together, so code that
// uses the record must be ready for these combinations.
TEST(MemoriesRecordsTest, Add) {
    // Importance has no range at this stage: 5, -1 and both infinities are accepted, and the words
    // for infinity ignore case. A digit on one side of the dot is enough, as in .5 and 5., and
    // 5e-1 reads as 0.5. A lone "-" is ordinary content. `--source ""` replaces the default with
    // an empty text and does not restore "cli". Repeated -l values gather in the first label list
    // even with --labels between them: {{"x", "w"}, {"y,z"}}. Here -t is the title, while in
    // `search` it is the time range.
    expect_records<MemAddArgs>({"memories", "add"}, read_record<MemAddArgs>, {
        {{"memories", "add", "note"}, {MemAddArgs{.content = "note", .importance = 0.5, .source = "cli"}}},
        {{"memories", "add"}, {MemAddArgs{.importance = 0.5, .source = "cli"}}},
        {{"memories", "add", "--stdin"}, {MemAddArgs{.stdin = true, .importance = 0.5, .source = "cli"}}},
        {{"memories", "add", "note", "--stdin"},
         {MemAddArgs{.content = "note", .stdin = true, .importance = 0.5, .source = "cli"}}},
        {{"memories", "add", "--", "-x"}, {MemAddArgs{.content = "-x", .importance = 0.5, .source = "cli"}}},
        {{"memories", "add", "-"}, {MemAddArgs{.content = "-", .importance = 0.5, .source = "cli"}}},
        {{"memories", "add", "n", "-i", "0.8"}, {MemAddArgs{.content = "n", .importance = 0.8, .source = "cli"}}},
        {{"memories", "add", "n", "--importance=5"}, {MemAddArgs{.content = "n", .importance = 5, .source = "cli"}}},
        {{"memories", "add", "n", "-i", "5e-1"}, {MemAddArgs{.content = "n", .importance = 0.5, .source = "cli"}}},
        {{"memories", "add", "n", "--importance=.5"}, {MemAddArgs{.content = "n", .importance = 0.5, .source = "cli"}}},
        {{"memories", "add", "n", "-i", "5."}, {MemAddArgs{.content = "n", .importance = 5, .source = "cli"}}},
        {{"memories", "add", "n", "--importance=-1"}, {MemAddArgs{.content = "n", .importance = -1, .source = "cli"}}},
        {{"memories", "add", "n", "-i", "INF"}, {MemAddArgs{.content = "n", .importance = inf, .source = "cli"}}},
        {{"memories", "add", "n", "-i", "Infinity"}, {MemAddArgs{.content = "n", .importance = inf, .source = "cli"}}},
        {{"memories", "add", "n", "--importance=-inf"},
         {MemAddArgs{.content = "n", .importance = -inf, .source = "cli"}}},
        {{"memories", "add", "n", "--source", ""}, {MemAddArgs{.content = "n", .importance = 0.5, .source = ""}}},
        {{"memories", "add", " padded ", "-t", " T "},
         {MemAddArgs{.content = " padded ", .title = " T ", .importance = 0.5, .source = "cli"}}},
        {{"memories", "add", "n", "-l", "x", "--labels", "y,z", "-l", "w"},
         {MemAddArgs{.content = "n", .importance = 0.5, .labels = {{"x", "w"}, {"y,z"}}, .source = "cli"}}},
        {{"memories",
          "add",
          "c",
          "--contribute",
          "--space-id",
          "I",
          "--space",
          "S",
          "--when",
          "past",
          "--source-range",
          "12:18",
          "--source-msg",
          "M",
          "--source-thread",
          "T1",
          "--event-end",
          "2024-02",
          "--event-start",
          "2024",
          "--unit-type",
          "fact",
          "--host-agent-id",
          "H",
          "--source-app",
          "app",
          "--agent-id",
          "A",
          "-s",
          "hook",
          "--labels",
          "a",
          "-i",
          "0.9",
          "-t",
          "Title",
          "--id",
          "ID1",
          "--stdin"},
         {MemAddArgs{.content = "c",
                     .stdin = true,
                     .memory_id = "ID1",
                     .title = "Title",
                     .importance = 0.9,
                     .labels = {{}, {"a"}},
                     .source = "hook",
                     .agent_id = "A",
                     .source_app = "app",
                     .host_agent_id = "H",
                     .unit_type = "fact",
                     .event_start = "2024",
                     .event_end = "2024-02",
                     .source_thread_id = "T1",
                     .source_message_id = "M",
                     .source_message_range = "12:18",
                     .temporal_context = "past",
                     .space = "S",
                     .space_id = "I",
                     .contribute = true}}},
    });
}

// NaN compares unequal even to itself, so these spellings cannot go into the table of the Add test
// and the one field is checked by itself.
TEST(MemoriesRecordsTest, AddImportanceNotANumberWordIsANumber) {
    // The words vary in case and sign, since a reader could easily accept "nan" but refuse "+nan"
    // or "-NAN".
    for (const char* word : {"nan", "NaN", "+nan", "-NAN"}) {
        // The value is attached with = because a detached "-NAN" starts with a dash and would be
        // taken for an option. The std::string is needed for the +, as two character pointers
        // cannot be added.
        const auto record =
            parse_verb({"memories", "add", "n", std::string("--importance=") + word}, read_record<MemAddArgs>);
        EXPECT_TRUE(std::isnan(record.importance)) << word;
    }
}

// These three verbs show how an option that was not given differs from one given as empty text:
// the record keeps the two apart, and a reader that merged them would fail here.
TEST(MemoriesRecordsTest, ShowListUpdate) {
    // `--space-id ""` must arrive as an empty text and not as an absent option. An id that begins
    // with a dash needs `--` before it, otherwise -ID would be read as options.
    expect_records<MemShowArgs>({"memories", "show"}, read_record<MemShowArgs>, {
        {{"memories", "show", "ID"}, {MemShowArgs{.id = "ID"}}},
        {{"memories", "show", "ID", "--space", "Work", "--space-id", "X"},
         {MemShowArgs{.id = "ID", .space = "Work", .space_id = "X"}}},
        {{"memories", "show", "ID", "--space-id", ""}, {MemShowArgs{.id = "ID", .space_id = ""}}},
        {{"memories", "show", "--", "-ID"}, {MemShowArgs{.id = "-ID"}}},
    });
    // The limit defaults to 10, and the accepted ends are 1 and 4294967295. importance_min has no
    // default, so it stays unset in the first cases. 1e-1 is expected to equal the literal 0.1
    // exactly, which holds when the text is converted to the nearest double, as the compiler does
    // for the literal.
    expect_records<MemListArgs>({"memories", "list"}, read_record<MemListArgs>, {
        {{"m", "list"}, {MemListArgs{.limit = 10}}},
        {{"memories", "list", "-n", "3"}, {MemListArgs{.limit = 3}}},
        {{"memories", "list", "--limit", "4294967295"}, {MemListArgs{.limit = 4294967295u}}},
        {{"memories", "list", "--limit", "1"}, {MemListArgs{.limit = 1}}},
        {{"memories", "list", "--importance-min", "0.7"}, {MemListArgs{.limit = 10, .importance_min = 0.7}}},
        {{"memories", "list", "--importance-min", "1e-1"}, {MemListArgs{.limit = 10, .importance_min = 0.1}}},
        {{"memories", "list", "--importance-min=-2"}, {MemListArgs{.limit = 10, .importance_min = -2}}},
        {{"memories", "list", "--importance-min=-inf"}, {MemListArgs{.limit = 10, .importance_min = -inf}}},
        {{"memories", "list", "--space-id", "I", "--space", "S", "-l", "a", "--labels", "b", "--unit-type", "plan"},
         {MemListArgs{.limit = 10, .unit_type = "plan", .labels = {{"a"}, {"b"}}, .space = "S", .space_id = "I"}}},
    });
    // Apart from the id, a bare `update ID` sets no field, not even the importance that `add`
    // defaults to 0.5. That keeps "leave as it is" distinct from a new value. An empty title or
    // content is a given value and must be kept as such. Content needs the option -c or --content
    // here because the positional is the id.
    expect_records<MemUpdateArgs>({"memories", "update"}, read_record<MemUpdateArgs>, {
        {{"memories", "update", "ID"}, {MemUpdateArgs{.id = "ID"}}},
        {{"memories", "update", "ID", "-t", "T", "-c", "C", "-i", "0.3"},
         {MemUpdateArgs{.id = "ID", .title = "T", .content = "C", .importance = 0.3}}},
        {{"memories", "update", "ID", "--title", "", "--content", "", "--importance", "4", "--unit-type", "fact",
          "--labels", "a,b", "--space", "S", "--space-id", "I"},
         {MemUpdateArgs{.id = "ID",
                        .title = "",
                        .content = "",
                        .importance = 4,
                        .unit_type = "fact",
                        .labels = {{}, {"a,b"}},
                        .space = "S",
                        .space_id = "I"}}},
    });
}

// `delete` reads its ids into a list although the field is called `id`; `archive`, `forget` and
// `deprecate` read a single one, and `supersede` reads two separate fields.
TEST(MemoriesRecordsTest, Lifecycle) {
    // Ids may stand on both sides of a flag: in `a --force b` the flag takes no value, so b joins
    // a in the list. Nothing is confirmed or checked against `force` at this stage; it is only
    // recorded.
    expect_records<MemDeleteArgs>({"memories", "delete"}, read_record<MemDeleteArgs>, {
        {{"memories", "delete", "a", "b", "c"}, {MemDeleteArgs{.id = {"a", "b", "c"}}}},
        {{"memories", "delete", "a", "-f", "--dry-run"}, {MemDeleteArgs{.id = {"a"}, .force = true, .dry_run = true}}},
        {{"memories", "delete", "a", "--force", "b", "--space", "S", "--space-id", "I"},
         {MemDeleteArgs{.id = {"a", "b"}, .force = true, .space = "S", .space_id = "I"}}},
    });
    // An empty reason is recorded as given, while the first case leaves the field unset.
    expect_records<MemArchiveArgs>({"memories", "archive"}, read_record<MemArchiveArgs>, {
        {{"memories", "archive", "A"}, {MemArchiveArgs{.id = "A"}}},
        {{"memories", "archive", "A", "--reason", ""}, {MemArchiveArgs{.id = "A", .reason = ""}}},
        {{"memories", "archive", "A", "--reason", "old", "--space", "S", "--space-id", "I"},
         {MemArchiveArgs{.id = "A", .reason = "old", .space = "S", .space_id = "I"}}},
    });
    // Options may come before the id. --space takes S as its value, so A is the first free token
    // and becomes the id. -f and --force set the same field.
    expect_records<MemForgetArgs>({"memories", "forget"}, read_record<MemForgetArgs>, {
        {{"memories", "forget", "A"}, {MemForgetArgs{.id = "A"}}},
        {{"memories", "forget", "A", "-f"}, {MemForgetArgs{.id = "A", .force = true}}},
        {{"memories", "forget", "--space", "S", "A", "--force", "--space-id", "I", "--reason", "R"},
         {MemForgetArgs{.id = "A", .reason = "R", .space_id = "I", .force = true, .space = "S"}}},
    });
    // The option --replacement fills the field replacement_memory_id; the field's own name is not
    // an option.
    expect_records<MemDeprecateArgs>({"memories", "deprecate"}, read_record<MemDeprecateArgs>, {
        {{"memories", "deprecate", "A"}, {MemDeprecateArgs{.id = "A"}}},
        {{"memories", "deprecate", "A", "--replacement", "B", "--reason", "R", "--space", "S", "--space-id", "I"},
         {MemDeprecateArgs{.id = "A", .reason = "R", .replacement_memory_id = "B", .space = "S", .space_id = "I"}}},
    });
    // Position alone decides: the first id is the old memory and the second the new one. The
    // second case swaps x and y, so a reader that mixed up or sorted the two fields would fail.
    // `--reason R` in front takes only R and does not shift the positions.
    expect_records<MemSupersedeArgs>({"memories", "supersede"}, read_record<MemSupersedeArgs>, {
        {{"memories", "supersede", "x", "y"}, {MemSupersedeArgs{.old_id = "x", .new_id = "y"}}},
        {{"memories", "supersede", "--reason", "R", "y", "x", "--space-id", "I", "--space", "S"},
         {MemSupersedeArgs{.old_id = "y", .new_id = "x", .reason = "R", .space = "S", .space_id = "I"}}},
    });
}

// The target of a move (--to-space, --to-space-id), its bulk source (--all-in-space,
// --all-in-space-id) and the common --space and --space-id go to separate fields. The case with
// `--to-space W` and `--space S` guards against one overwriting the other.
TEST(MemoriesRecordsTest, MoveAndReclassify) {
    // The parser is lenient about what is to be moved: explicit ids together with --all-in-space
    // parse, and so does --exclude without a bulk source. Code that acts on the record has to
    // decide what such mixtures mean. --exclude may be repeated and its values keep their order,
    // as in {"X", "Y"}.
    expect_records<MemMoveArgs>({"memories", "move"}, read_record<MemMoveArgs>, {
        {{"memories", "move", "A", "B", "--to-space", "Work"}, {MemMoveArgs{.id = {"A", "B"}, .target_space = "Work"}}},
        {{"memories", "move", "--all-in-space", "Old", "--exclude", "X", "--exclude", "Y", "--to-space-id", "S1"},
         {MemMoveArgs{.target_space_id = "S1", .all_in_space = "Old", .exclude_memory_ids = {"X", "Y"}}}},
        {{"memories", "move", "A", "--to-space-id", "S1"}, {MemMoveArgs{.id = {"A"}, .target_space_id = "S1"}}},
        {{"memories", "move", "A", "--all-in-space", "O", "--to-space", "W"},
         {MemMoveArgs{.id = {"A"}, .target_space = "W", .all_in_space = "O"}}},
        {{"memories", "move", "A", "--exclude", "X", "--to-space", "W"},
         {MemMoveArgs{.id = {"A"}, .target_space = "W", .exclude_memory_ids = {"X"}}}},
        {{"memories", "move", "--all-in-space-id", "P", "--to-space", "W", "-f", "--dry-run", "--space", "S",
          "--space-id", "I"},
         {MemMoveArgs{.target_space = "W",
                      .all_in_space_id = "P",
                      .force = true,
                      .dry_run = true,
                      .space = "S",
                      .space_id = "I"}}},
    });
    // The defaults are 50, 250, 0.78 and 120, and they are independent of the flags: --full-scan
    // leaves scan_limit at 250, and wait_timeout is 120 even without --wait. Confidence has no
    // upper bound here, so 1.5 is accepted, and both limits accept 0 or more. --unit-type and
    // --target-type can be repeated, each gathering into its own list in the order typed.
    expect_records<MemReclassifyArgs>({"memories", "reclassify-types"}, read_record<MemReclassifyArgs>, {
        {{"memories", "reclassify-types"},
         {MemReclassifyArgs{.limit = 50, .scan_limit = 250, .min_confidence = 0.78, .wait_timeout = 120}}},
        {{"memories", "reclassify-types", "--full-scan", "--limit", "10"},
         {MemReclassifyArgs{
             .limit = 10, .scan_limit = 250, .full_scan = true, .min_confidence = 0.78, .wait_timeout = 120}}},
        {{"memories", "reclassify-types", "--limit", "0", "--scan-limit", "4294967295"},
         {MemReclassifyArgs{.limit = 0, .scan_limit = 4294967295u, .min_confidence = 0.78, .wait_timeout = 120}}},
        {{"memories", "reclassify-types", "--min-confidence", "1.5", "--wait-timeout", "0"},
         {MemReclassifyArgs{.limit = 50, .scan_limit = 250, .min_confidence = 1.5, .wait_timeout = 0}}},
        {{"memories", "reclassify-types", "--unit-type", "fact", "--unit-type", "decision", "--target-type", "plan",
          "--target-type", "event", "--apply", "--wait", "--space", "S", "--space-id", "I"},
         {MemReclassifyArgs{.apply = true,
                            .limit = 50,
                            .scan_limit = 250,
                            .min_confidence = 0.78,
                            .unit_types = {"fact", "decision"},
                            .target_unit_types = {"plan", "event"},
                            .wait = true,
                            .wait_timeout = 120,
                            .space = "S",
                            .space_id = "I"}}},
    });
}

// The records of the four link verbs are written as bare designated initializers; their type comes
// from the Record named in the call.
TEST(MemoriesRecordsTest, Link) {
    // Without a verb the line parses; the handler answers it with a usage line (see links_test.cpp).
    for (const Argv& args : {Argv{"memories", "link"}, Argv{"m", "link", "--json"}}) {
        // The global flag in the second line must not count as a verb or change the path, which
        // stays at two elements in both cases.
        const auto line = parse_line(args);
        // Here the ASSERT sits in the test body itself, so a failure ends the whole test and the
        // link verbs below are not checked.
        ASSERT_TRUE(line.has_value()) << shown(args);
        // The vector is wrapped in parentheses because the preprocessor would otherwise split the
        // macro arguments at the comma inside its braces.
        EXPECT_EQ(line->command_path, (std::vector<std::string>{"memories", "link"})) << shown(args);
    }
    // Strength and confidence each default to 1.0, and neither is held to a range: 5, 2 and -1 are
    // read as they stand. The relation type is free text here, so "t" is accepted. The positionals
    // fill the source first and then the target, which matters to a link that is not
    // bidirectional.
    expect_records<MemLinkAddArgs>(
        {"memories", "link", "add"}, read_record<MemLinkAddArgs>,
        {
            {{"memories", "link", "add", "A", "B", "--type", "supports"},
             {.source_id = "A", .target_id = "B", .relation_type = "supports", .strength = 1.0, .confidence = 1.0}},
            {{"memories", "link", "add", "A", "B", "--type", "t", "--strength", "5", "--confidence", "2", "--reason",
              "R", "--bidirectional", "--suggested", "--space", "S", "--space-id", "I"},
             {.source_id = "A",
              .target_id = "B",
              .relation_type = "t",
              .reason = "R",
              .strength = 5,
              .confidence = 2,
              .bidirectional = true,
              .suggested = true,
              .space = "S",
              .space_id = "I"}},
            {{"memories", "link", "add", "A", "B", "--type", "t", "--strength=-1"},
             {.source_id = "A", .target_id = "B", .relation_type = "t", .strength = -1, .confidence = 1.0}},
        });
    // Without options a listing covers both directions, the status "active" and a limit of 50, not
    // the 10 of `memories list`. The status is not checked against the set used by `link update`,
    // so "archived" passes. A limit of 0 is accepted as well.
    expect_records<MemLinkListArgs>(
        {"memories", "link", "list"}, read_record<MemLinkListArgs>,
        {
            {{"memories", "link", "list", "M"},
             {.memory_id = "M", .direction = "both", .status = "active", .limit = 50}},
            {{"memories", "link", "list", "M", "-n", "0", "--status", "archived", "--direction", "out", "--type", "t",
              "--space", "S", "--space-id", "I"},
             {.memory_id = "M",
              .direction = "out",
              .relation_type = "t",
              .status = "archived",
              .limit = 0,
              .space = "S",
              .space_id = "I"}},
            {{"memories", "link", "list", "M", "--direction", "in", "--limit", "4294967295"},
             {.memory_id = "M", .direction = "in", .status = "active", .limit = 4294967295u}},
        });
    // An update carries no defaults: `update R` sets the relation id alone, so the 1.0 that `link
    // add` gives to strength and confidence must not appear. Were it to appear, changing only the
    // status would look like a request to reset both numbers. An empty reason is kept as a given
    // value.
    expect_records<MemLinkUpdateArgs>(
        {"memories", "link", "update"}, read_record<MemLinkUpdateArgs>,
        {
            {{"memories", "link", "update", "R"}, {.relation_id = "R"}},
            {{"memories", "link", "update", "R", "--strength", "0.3"}, {.relation_id = "R", .strength = 0.3}},
            {{"memories", "link", "update", "R", "--status", "dismissed", "--type", "t", "--reason", "",
              "--confidence", "0.5"},
             {.relation_id = "R", .relation_type = "t", .reason = "", .confidence = 0.5, .status = "dismissed"}},
        });
    // The outer braces hold a list of one case, the next pair is the case, and the inner ones are
    // its arguments and its record.
    expect_records<MemLinkDeleteArgs>({"memories", "link", "delete"}, read_record<MemLinkDeleteArgs>,
                                      {{{"memories", "link", "delete", "R"}, {.relation_id = "R"}}});
}

// Only the two ids and --decision are needed. --authoritative, --relation, --reason and
// --apply-plan are optional to the parser: the second case omits --authoritative with keep-memory,
// and the third has no relation.
TEST(MemoriesRecordsTest, Evolves) {
    // The ids keep the order typed: B A gives {"B", "A"}, so a reader must not sort them. The
    // value of --apply-plan lands in plan_id. In the last case --relation comes first and takes
    // only `challenges`, which leaves A and B as the two ids.
    expect_records<MemEvolvesReviseArgs>(
        {"memories", "evolves", "revise"}, read_record<MemEvolvesReviseArgs>,
        {
            {{"memories", "evolves", "revise", "A", "B", "--decision", "keep-memory", "--authoritative", "A"},
             {.memory_ids = {"A", "B"}, .decision = "keep-memory", .authoritative = "A"}},
            {{"memories", "evolves", "revise", "A", "B", "--decision", "keep-memory"},
             {.memory_ids = {"A", "B"}, .decision = "keep-memory"}},
            {{"memories", "evolves", "revise", "B", "A", "--decision", "mark-unrelated"},
             {.memory_ids = {"B", "A"}, .decision = "mark-unrelated"}},
            {{"memories", "evolves", "revise", "A", "B", "--decision", "keep-both-linked", "--relation", "confirms",
              "--reason", "R", "--apply-plan", "P1"},
             {.memory_ids = {"A", "B"},
              .decision = "keep-both-linked",
              .relation = "confirms",
              .reason = "R",
              .plan_id = "P1"}},
            {{"memories", "evolves", "revise", "--relation", "challenges", "A", "B", "--decision", "keep-both-linked"},
             {.memory_ids = {"A", "B"}, .decision = "keep-both-linked", .relation = "challenges"}},
        });
}

// Global options are accepted after the verb and are read from the parsed line, not from the
// record of `list`. A record reader therefore has no need to know them.
TEST(MemoriesRecordsTest, GlobalOptionsAfterTheSubcommand) {
    const auto line = parse_line({"m", "list", "--json", "--api-url", "http://x"});
    // Ends the test here on a refused line, since the checks below dereference `line`.
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(line->json);
    // The option is spelled --api-url but the member is `api`, and the text is kept as typed.
    EXPECT_EQ(line->api, "http://x");
    // Neither the global options nor the value after --api-url may show up in the path, and the
    // alias `m` is resolved to "memories".
    EXPECT_EQ(line->command_path, (std::vector<std::string>{"memories", "list"}));
}

}  // namespace
}  // namespace tolv::cli
