/*
 * Checks the names of the value sets together with the parser that offers them as choices. The
 * name lists feed the options of a small command tree, so one set of names decides what is
 * accepted, which possible values a message lists and which tip it gives. Rejected lines are
 * compared by their message up to the usage block, accepted ones by the values read back from the
 * matches. The tree is built anew for each parse, so no case depends on an earlier one.
 */
#include "cli/grammar/value_sets.h"

#include <gtest/gtest.h>

#include "cli/parser/parser.h"

namespace tolv::cli {
namespace {

// The four options as the schedules and feed grammars declare them.
Command value_set_tree() {
    Command root("tolv");
    // The id passed to Arg::option is what the matches are read by, and the long name is what is
    // typed; they differ for day_of_month. For weekdays, append gathers repeated options and the
    // delimiter splits each value at its commas, so both ways of writing a list can be mixed.
    root.subcommand(Command("create")
                        .arg(Arg::option("repeat").long_name("repeat").choices(collect_schedule_repeat_names()).required())
                        .arg(Arg::option("weekdays").long_name("weekdays").choices(collect_weekday_names()).append().value_delimiter(','))
                        .arg(Arg::option("missed").long_name("missed").choices(collect_missed_policy_names()).default_value("run-once"))
                        .arg(Arg::option("day_of_month").long_name("day-of-month").u8().range(1, 31))
                        .arg(Arg::option("ratio").long_name("ratio").f64()));
    // A subcommand of its own keeps the two required options apart: a line for `resolve` needs
    // --action but no --repeat.
    root.subcommand(Command("resolve").arg(
        Arg::option("action").long_name("action").choices(collect_resolve_action_names()).required()));
    return root;
}

// Returns the error text without its usage block, so the expected messages don't depend on how
// this small tree prints its usage.
std::string first_lines(const std::vector<std::string>& words) {
    std::vector<std::string> argv{"tolv"};
    // The parser expects the program name as the first word, so the cases can leave it out.
    argv.insert(argv.end(), words.begin(), words.end());
    auto outcome = parse(value_set_tree(), argv);
    // An accepted line gives a text that matches no expected message. The comparison then fails
    // and shows it, where std::get on the wrong alternative would throw.
    if (!std::holds_alternative<ParseError>(outcome)) {
        return "(parsed)";
    }
    // If a message had no usage block, find would return npos and substr would keep the whole
    // text.
    const std::string& message = std::get<ParseError>(outcome).message;
    // Everything before the usage block.
    return message.substr(0, message.find("\n\nUsage:"));
}

// The order is part of the contract, since messages list the possible values in it; reordering a
// set changes what users read.
TEST(ValueSetsTest, NamesInDeclarationOrder) {
    EXPECT_EQ(collect_missed_policy_names(), (std::vector<std::string>{"skip", "run-once"}));
    EXPECT_EQ(collect_schedule_repeat_names(),
              (std::vector<std::string>{"daily", "weekdays", "selected-weekdays", "weekly", "monthly"}));
    EXPECT_EQ(collect_weekday_names(), (std::vector<std::string>{"mon", "tue", "wed", "thu", "fri", "sat", "sun"}));
    EXPECT_EQ(collect_resolve_action_names(),
              (std::vector<std::string>{"keep-newer-as-latest", "keep-older-as-latest", "keep-both-linked",
                                        "no-change-needed", "dismiss", "custom-note-only"}));
    EXPECT_EQ(feed_resolve_action_from_name("dismiss"), FeedResolveAction::Dismiss);
    EXPECT_EQ(name_of(Weekday::Sun), "sun");
    // Lookup by name is exact about case, so "Daily" finds nothing. The parser agrees: it rejects
    // the same word below and merely suggests "daily".
    EXPECT_FALSE(schedule_repeat_from_name("Daily"));
}

// Lines about another option of `create` still give --repeat daily, so the required option is not
// what fails. "1e2" is refused for its "e" and not for being 100, as integers take no exponent. An
// empty value depends on the type: `--repeat=` counts as no value supplied, while `--ratio=` is an
// invalid number.
TEST(ValueSetsTest, MessagesOfRejectedValues) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"create", "--repeat", "daily", "--missed", "run_once"},
         "error: invalid value 'run_once' for '--missed <MISSED>'\n  [possible values: skip, run-once]\n\n  tip: a "
         "similar value exists: 'run-once'"},
        {{"create", "--repeat", "Daily"},
         "error: invalid value 'Daily' for '--repeat <REPEAT>'\n  [possible values: daily, weekdays, "
         "selected-weekdays, weekly, monthly]\n\n  tip: a similar value exists: 'daily'"},
        {{"create", "--repeat", "day"},
         "error: invalid value 'day' for '--repeat <REPEAT>'\n  [possible values: daily, weekdays, selected-weekdays, "
         "weekly, monthly]"},
        {{"create", "--repeat", "week"},
         "error: invalid value 'week' for '--repeat <REPEAT>'\n  [possible values: daily, weekdays, "
         "selected-weekdays, weekly, monthly]\n\n  tip: a similar value exists: 'weekly'"},
        {{"create", "--repeat", "daily", "--weekdays", "mun"},
         "error: invalid value 'mun' for '--weekdays <WEEKDAYS>'\n  [possible values: mon, tue, wed, thu, fri, sat, "
         "sun]\n\n  tip: a similar value exists: 'sun'"},
        {{"create", "--repeat", "daily", "--weekdays", "mon,Tue,fri"},
         "error: invalid value 'Tue' for '--weekdays <WEEKDAYS>'\n  [possible values: mon, tue, wed, thu, fri, sat, "
         "sun]\n\n  tip: a similar value exists: 'tue'"},
        {{"create", "--repeat", "daily", "--weekdays", "mon,,fri"},
         "error: a value is required for '--weekdays <WEEKDAYS>' but none was supplied\n  [possible values: mon, tue, "
         "wed, thu, fri, sat, sun]"},
        {{"create", "--repeat="},
         "error: a value is required for '--repeat <REPEAT>' but none was supplied\n  [possible values: daily, "
         "weekdays, selected-weekdays, weekly, monthly]"},
        {{"resolve", "--action", "dismissed"},
         "error: invalid value 'dismissed' for '--action <ACTION>'\n  [possible values: keep-newer-as-latest, "
         "keep-older-as-latest, keep-both-linked, no-change-needed, dismiss, custom-note-only]\n\n  tip: a similar "
         "value exists: 'dismiss'"},
        {{"create", "--repeat", "daily", "--day-of-month", "0"},
         "error: invalid value '0' for '--day-of-month <DAY_OF_MONTH>': 0 is not in 1..=31"},
        {{"create", "--repeat", "daily", "--day-of-month", "1e2"},
         "error: invalid value '1e2' for '--day-of-month <DAY_OF_MONTH>': invalid digit found in string"},
        {{"create", "--repeat", "daily", "--ratio="},
         "error: invalid value '' for '--ratio <RATIO>': cannot parse float from empty string"},
    };
    for (const auto& [words, expected] : cases) {
        EXPECT_EQ(first_lines(words), expected);
    }
}

TEST(ValueSetsTest, AcceptedValuesKeepOrderAndDefault) {
    auto outcome = parse(value_set_tree(), {"tolv", "create", "--repeat", "weekly", "--weekdays", "mon", "--weekdays",
                                            "fri,mon", "--ratio", ".5"});
    // ASSERT ends the test here on a parse error, before std::get would throw on the wrong
    // alternative.
    ASSERT_TRUE(std::holds_alternative<ArgMatches>(outcome));
    const ArgMatches* create = std::get<ArgMatches>(outcome).subcommand_matches();
    EXPECT_EQ(create->get_texts("weekdays"), (std::vector<std::string>{"mon", "fri", "mon"}));
    // --missed is not on the line, so this value can only come from the declared default.
    EXPECT_EQ(create->get_text("missed"), "run-once");
    EXPECT_EQ(create->get_float("ratio"), 0.5);
}

}  // namespace
}  // namespace tolv::cli
