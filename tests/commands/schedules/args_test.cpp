// The `schedules` grammar: the records its readers make (lists in command-line order, defaults
// applied, edit's fields absent when not given), the hidden `ls`, and the lines the parser refuses.
#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"
#include "commands/schedules/args.h"
#include "support/run_line.h"

namespace tolv {
namespace {

using namespace tolv::cli::grammar_test;
using cli::ErrorKind;
using cli::MissedRunPolicy;
using cli::ScheduleRepeat;
using cli::Weekday;

// Runs command lines through the grammar and compares the records that come out, mostly without
// executing a command. `parse_verb` is given a line and the `read_record` reader for the verb's
// record type, so each test states which type a verb fills. Ranges, weekday names and repeated
// single options are settled at this stage, while times and timezones pass through as plain text.
// The last test runs whole lines to pin the exit code and the stream that a parser refusal uses.
TEST(SchedulesArgsTest, PreviewKeepsWeekdaysInOrderWithRepeats) {
    const auto args = parse_verb<cli::SchedulePreviewArgs>(
        {"schedules", "preview", "--repeat", "selected-weekdays", "--weekdays", "fri,mon", "--weekdays", "fri", "--at",
         "+7:05", "--timezone", "Asia/Shanghai", "-n", "3"},
        cli::read_record<cli::SchedulePreviewArgs>);
    // The record is filled by position, so a change in its field order has to be followed here.
    // `fri,mon` and the later `fri` are appended to one list, which gives Fri, Mon, Fri.
    const cli::SchedulePreviewArgs expected{ScheduleRepeat::SelectedWeekdays,
                                            {Weekday::Fri, Weekday::Mon, Weekday::Fri},
                                            std::nullopt,
                                            "+7:05",
                                            "Asia/Shanghai",
                                            3};
    EXPECT_EQ(args, expected);
    // `x` is no time and the timezone is empty, yet both parse: the grammar takes them as text,
    // and the time is checked only when the command runs.
    const auto defaults = parse_verb<cli::SchedulePreviewArgs>(
        {"schedules", "preview", "--repeat", "monthly", "--day-of-month", "31", "--at", "x", "--timezone", ""},
        cli::read_record<cli::SchedulePreviewArgs>);
    EXPECT_EQ(defaults.count, 5);
    EXPECT_EQ(defaults.day_of_month, std::optional<std::uint8_t>(31));
    EXPECT_TRUE(defaults.weekdays.empty());
}

TEST(SchedulesArgsTest, CreateAppliesDefaultsAndKeepsListsInOrder) {
    // The connectors are given as b, a so that a sorted list would fail the comparison.
    const auto args = parse_verb<cli::ScheduleCreateArgs>(
        {"schedules", "create", "--title", "T", "--instruction", "I", "--repeat", "daily", "--at", "9:00",
         "--timezone", "Europe/Oslo", "--connector", "b", "--connector", "a", "--plugin", "p", "--space-id", ""},
        cli::read_record<cli::ScheduleCreateArgs>);
    EXPECT_EQ(args.missed, MissedRunPolicy::RunOnce);
    EXPECT_EQ(args.max_output_tokens, 8192u);
    EXPECT_EQ(args.max_tool_calls, 24u);
    EXPECT_EQ(args.connectors, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(args.plugins, std::vector<std::string>{"p"});
    // An empty `--space-id` is a given value and must stay distinct from an option that was left
    // out, as `provider` is below.
    EXPECT_EQ(args.space_id, std::optional<std::string>(""));
    EXPECT_EQ(args.provider, std::nullopt);
    EXPECT_EQ(args.grant_file, std::nullopt);
}

TEST(SchedulesArgsTest, EditLeavesWhatWasNotGivenAbsent) {
    // The designated initializer names only the id and leaves the other fields at their initial
    // values. Equality therefore shows that no default, such as the 8192 tokens that create fills
    // in, slips into an edit.
    EXPECT_EQ(parse_verb<cli::ScheduleEditArgs>({"schedules", "edit", "t1"}, cli::read_record<cli::ScheduleEditArgs>),
              cli::ScheduleEditArgs{.schedule_id = "t1"});
    const auto args = parse_verb<cli::ScheduleEditArgs>(
        {"schedules", "edit", "t1", "--connector", "a", "--missed", "skip", "--max-tool-calls", "4294967295"},
        cli::read_record<cli::ScheduleEditArgs>);
    // In an edit the list itself is optional, so a list that was not given (`plugins` below)
    // differs from one that is empty.
    EXPECT_EQ(args.connectors, std::optional<std::vector<std::string>>({"a"}));
    EXPECT_EQ(args.plugins, std::nullopt);
    EXPECT_EQ(args.missed, MissedRunPolicy::Skip);
    // 4294967295 is the largest 32-bit unsigned value and the upper end of the accepted range.
    EXPECT_EQ(args.max_tool_calls, std::optional<std::uint32_t>(4294967295u));
    EXPECT_EQ(args.max_output_tokens, std::nullopt);
}

TEST(SchedulesArgsTest, OtherRecords) {
    EXPECT_EQ(parse_verb<cli::ScheduleRunsArgs>({"schedules", "runs", "t1"}, cli::read_record<cli::ScheduleRunsArgs>).limit, 20);
    // 200 is the highest limit allowed; the refusals further down show 201 failing.
    EXPECT_EQ(parse_verb<cli::ScheduleRunsArgs>({"schedules", "runs", "t1", "-n", "200"}, cli::read_record<cli::ScheduleRunsArgs>).limit,
              200);
    // The confirmation flag is the last field of the record although it is typed before the grant
    // file, so the order on the line does not matter.
    EXPECT_EQ(parse_verb<cli::ScheduleConfirmArgs>({"schedules", "confirm", "t1", "-y", "--grant-file", "g.json"},
                                                   cli::read_record<cli::ScheduleConfirmArgs>),
              (cli::ScheduleConfirmArgs{"t1", "g.json", true}));
    EXPECT_EQ(parse_verb<cli::ScheduleDeleteArgs>({"schedules", "delete", "t1"}, cli::read_record<cli::ScheduleDeleteArgs>),
              (cli::ScheduleDeleteArgs{"t1", false}));
    EXPECT_EQ(parse_verb<cli::ScheduleIdArgs>({"schedules", "pause", "t1"}, cli::read_record<cli::ScheduleIdArgs>).schedule_id, "t1");
}

TEST(SchedulesArgsTest, LsIsListAndHelpDoesNotShowIt) {
    const auto line = parse_line({"schedules", "ls", "--all"});
    // The checks below dereference `line`, so the test has to stop here if parsing failed.
    ASSERT_TRUE(line.has_value());
    // The alias is replaced by the main name in the command path, so code that looks at the path
    // sees `list` alone.
    EXPECT_EQ(line->command_path, (std::vector<std::string>{"schedules", "list"}));
    EXPECT_TRUE(cli::read_record<cli::SchedulesListArgs>(line->leaf_matches).all);
    const std::string help = help_text({"schedules", "--help"});
    // This searches the whole help text for the two letters, not for a word. A description
    // containing, say, `tools` would fail here even with the alias still left out.
    EXPECT_EQ(help.find("ls"), std::string::npos) << help;
    EXPECT_NE(help.find("List recurring tasks (default)"), std::string::npos) << help;
}

TEST(SchedulesArgsTest, HelpTextsStandWhereTheyAreDeclared) {
    const std::string preview = help_text({"schedules", "preview", "--help"});
    EXPECT_NE(preview.find("Local wall-clock time in HH:MM"), std::string::npos) << preview;
    EXPECT_NE(preview.find("[default: 5]"), std::string::npos) << preview;
    const std::string create = help_text({"schedules", "create", "--help"});
    EXPECT_NE(create.find("Enabled connector plugin id (repeatable)"), std::string::npos) << create;
    // Preview and create both take `--at`, but the description is shown for preview only. The
    // connector text behaves alike: create has it and edit does not.
    EXPECT_EQ(create.find("Local wall-clock time in HH:MM"), std::string::npos) << create;
    const std::string edit = help_text({"schedules", "edit", "--help"});
    EXPECT_EQ(edit.find("Enabled connector plugin id (repeatable)"), std::string::npos) << edit;
}

TEST(SchedulesArgsTest, ParserRefusals) {
    // This line and `create` below are valid as they stand, so each refusal comes from the options
    // added to them.
    const Argv preview{"schedules", "preview", "--repeat", "daily", "--at", "9:00", "--timezone", "UTC"};
    // `head` is taken by value, so the shared base lines stay unchanged from case to case.
    auto with = [](Argv head, const Argv& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const Argv create{"schedules", "create", "--title", "T", "--instruction", "I", "--repeat", "daily",
                      "--at",      "9:00",   "--timezone", "UTC"};
    // The numbers sit just outside the ranges: 0 and 32 for 1 to 31, 11 for 1 to 10, 201 for 1 to
    // 200. The messages name the long option even where `-n` was typed. In the last case the base
    // already has a title, so the second one is a conflict and does not replace the first.
    expect_refusals({
        {with(preview, {"--day-of-month", "32"}),
         ErrorKind::ValueValidation,
         "error: invalid value '32' for '--day-of-month <DAY_OF_MONTH>': 32 is not in 1..=31",
         {"--day-of-month <DAY_OF_MONTH>"}},
        {with(preview, {"--day-of-month", "0"}),
         ErrorKind::ValueValidation,
         "error: invalid value '0' for '--day-of-month <DAY_OF_MONTH>': 0 is not in 1..=31",
         {"--day-of-month <DAY_OF_MONTH>"}},
        {with(preview, {"-n", "11"}),
         ErrorKind::ValueValidation,
         "error: invalid value '11' for '--count <COUNT>': 11 is not in 1..=10",
         {"--count <COUNT>"}},
        {with(create, {"--max-tool-calls", "0"}),
         ErrorKind::ValueValidation,
         "error: invalid value '0' for '--max-tool-calls <MAX_TOOL_CALLS>': 0 is not in 1..=4294967295",
         {"--max-tool-calls <MAX_TOOL_CALLS>"}},
        {{"schedules", "edit", "t1", "--max-output-tokens", "0"},
         ErrorKind::ValueValidation,
         "error: invalid value '0' for '--max-output-tokens <MAX_OUTPUT_TOKENS>': 0 is not in 1..=4294967295",
         {"--max-output-tokens <MAX_OUTPUT_TOKENS>"}},
        {{"schedules", "runs", "t1", "-n", "201"},
         ErrorKind::ValueValidation,
         "error: invalid value '201' for '--limit <LIMIT>': 201 is not in 1..=200",
         {"--limit <LIMIT>"}},
        {with(create, {"--title", "U"}),
         ErrorKind::ArgumentConflict,
         "error: the argument '--title <TITLE>' cannot be used multiple times",
         {"--title <TITLE>"}},
    });
    // `mon` is accepted and `Mon` is the value reported: names are case-sensitive, and each part
    // of a comma list is checked by itself.
    expect_refusal_start({with(preview, {"--weekdays", "mon,Mon"}),
                          ErrorKind::InvalidValue,
                          "error: invalid value 'Mon' for '--weekdays <WEEKDAYS>'\n"
                          "  [possible values: mon, tue, wed, thu, fri, sat, sun]",
                          {"--weekdays <WEEKDAYS>"}});
}

TEST(SchedulesArgsTest, RefusalsExitTwoAlsoUnderJson) {
    // A refusal by the parser exits with 2, unlike the exit code 1 of a command that starts and
    // then rejects its input.
    const auto plain = test::run_line({"schedules", "preview", "--repeat", "daily", "--at", "9:00", "--timezone",
                                       "UTC", "--weekdays", "Mon"});
    EXPECT_EQ(plain.code, 2);
    EXPECT_EQ(first_line(plain.err), "error: invalid value 'Mon' for '--weekdays <WEEKDAYS>'");
    EXPECT_EQ(plain.out, "");
    const auto json = test::run_line({"schedules", "preview", "--json", "--repeat", "daily", "--at", "9:00",
                                      "--timezone", "UTC", "-n", "11"});
    EXPECT_EQ(json.code, 2);
    // Under `--json` the error is an object on stdout, so a caller can read it from the same
    // stream as a result.
    EXPECT_NE(json.out.find("\"error\": \"bad_arguments\""), std::string::npos) << json.out;
}

}  // namespace
}  // namespace tolv
