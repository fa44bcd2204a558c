// Typed values: every reason of the number rules, floats, fixed lists with their tips, delimited
// lists, and the values as readers get them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cli/parser/test_tree.h"

namespace tolv::cli::test {
namespace {

// The usage line the expected messages of `schedules create` are framed with. It has to agree with
// the command's grammar: a further required option there would change it, and with it the expected
// messages of several tests at once.
const std::string values_create_usage = "tolv schedules create [OPTIONS] --repeat <REPEAT>";

// `schedules create` with the required options already given.
ArgMatches create_ok(std::vector<std::string> words) {
    // The required options go in front of the words under test, so a case holds only what it is
    // about. With no words at all the line is still complete, which the test of defaults relies
    // on.
    words.insert(words.begin(), {"schedules", "create", "--name", "n", "--repeat", "daily"});
    return sub(parse_ok(words), {"schedules", "create"});
}

// Uses the same prefix as create_ok, so a failure comes from the words of the case and not from a
// missing --name or --repeat.
ParseError create_error(std::vector<std::string> words) {
    words.insert(words.begin(), {"schedules", "create", "--name", "n", "--repeat", "daily"});
    return parse_error(words);
}

// Both ends of a range are accepted, and so are a leading plus and leading zeros: "+07" reads as
// 7. The last two rows reach the limits of a signed 64-bit integer, which a parser that builds the
// positive number first and negates it afterwards would miss at the lower end.
TEST(ParserValuesTest, IntegersAcceptedWithinTheirRange) {
    struct Case {
        std::string option;
        std::string text;
        std::int64_t value;
    };
    const Case cases[] = {
        {"--day-of-month", "1", 1},
        {"--day-of-month", "31", 31},
        {"--day-of-month", "+07", 7},
        {"--every", "65535", 65535},
        {"--every", "0", 0},
        {"--bytes", "4294967295", 4294967295},
        {"--offset", "-5", -5},
        {"--offset", "-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"--shift", "9223372036854775807", std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases) {
        // The value is joined with "=" so that "-5" stays the value of --offset and is not taken
        // for an option of its own.
        const ArgMatches matches = create_ok({c.option + "=" + c.text});
        // Values are looked up by id, not by option name. The two differ beyond the leading
        // hyphens for --day-of-month alone, whose id has underscores; for the others cutting two
        // characters is enough, as "--every" gives "every".
        const std::string id = c.option == "--day-of-month" ? "day_of_month" : c.option.substr(2);
        EXPECT_EQ(matches.get_int(id), c.value) << c.option << " " << c.text;
    }
}

// Three checks show in the reasons: the characters, the fit into 64 bits, then the declared range.
// A range message prints the number as parsed, not as typed, so "+032" is reported as 32, while
// the quoted value before it keeps the typed text. The sign depends on the type: -1 for --bytes is
// a number outside its range, but for the unsigned --count the hyphen is already an invalid digit.
TEST(ParserValuesTest, IntegerReasons) {
    struct Case {
        std::string option;
        std::string text;
        std::string reason;
    };
    // Two rows fix the order from the left: twenty nines pass the 64-bit limit before the "x" is
    // reached, so the size is reported, whereas in "9x99..." the "x" comes second and the digit is
    // reported.
    const Case cases[] = {
        {"--day-of-month <DAY_OF_MONTH>", "", "cannot parse integer from empty string"},
        {"--day-of-month <DAY_OF_MONTH>", "0", "0 is not in 1..=31"},
        {"--day-of-month <DAY_OF_MONTH>", "32", "32 is not in 1..=31"},
        {"--day-of-month <DAY_OF_MONTH>", "-3", "-3 is not in 1..=31"},
        {"--day-of-month <DAY_OF_MONTH>", "+032", "32 is not in 1..=31"},
        {"--day-of-month <DAY_OF_MONTH>", "1e2", "invalid digit found in string"},
        {"--day-of-month <DAY_OF_MONTH>", "1.0", "invalid digit found in string"},
        {"--day-of-month <DAY_OF_MONTH>", " 1", "invalid digit found in string"},
        {"--day-of-month <DAY_OF_MONTH>", "+", "invalid digit found in string"},
        {"--day-of-month <DAY_OF_MONTH>", "-", "invalid digit found in string"},
        {"--every <EVERY>", "65536", "65536 is not in 0..=65535"},
        {"--bytes <BYTES>", "4294967296", "4294967296 is not in 0..=4294967295"},
        {"--bytes <BYTES>", "-1", "-1 is not in 0..=4294967295"},
        {"--shift <SHIFT>", "9223372036854775808", "number too large to fit in target type"},
        {"--shift <SHIFT>", "-9223372036854775809", "number too small to fit in target type"},
        // The first problem met from the left decides.
        {"--shift <SHIFT>", "99999999999999999999x", "number too large to fit in target type"},
        {"--shift <SHIFT>", "9x9999999999999999999", "invalid digit found in string"},
        {"--count <COUNT>", "", "cannot parse integer from empty string"},
        {"--count <COUNT>", "-1", "invalid digit found in string"},
        {"--count <COUNT>", "+", "invalid digit found in string"},
        {"--count <COUNT>", "18446744073709551616", "number too large to fit in target type"},
        {"--count <COUNT>", "12a", "invalid digit found in string"},
    };
    for (const auto& c : cases) {
        // The option column holds the name as messages show it, placeholder included. Cutting at
        // the first blank gives the part that is typed: "--day-of-month <DAY_OF_MONTH>" becomes
        // "--day-of-month".
        const std::string long_name = c.option.substr(0, c.option.find(' '));
        const ParseError error = create_error({long_name + "=" + c.text});
        EXPECT_EQ(error.kind, ErrorKind::ValueValidation) << c.option << " " << c.text;
        EXPECT_EQ(error.message,
                  framed("invalid value '" + c.text + "' for '" + c.option + "': " + c.reason, values_create_usage));
        // The rejected argument is named with its placeholder, in the same form as in the message,
        // and not by its id.
        EXPECT_EQ(error.invalid_args, std::vector<std::string>{c.option});
    }
}

// The largest value, 18446744073709551615, is about twice what a signed 64-bit integer holds, so
// the option needs a reader of its own, get_u64. The short form takes its value as the next word
// or attached: "-c007" is 7, with the zeros read as decimal and not as octal.
TEST(ParserValuesTest, UnsignedSixtyFourBit) {
    EXPECT_EQ(create_ok({"--count", "18446744073709551615"}).get_u64("count"),
              std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(create_ok({"-c", "+42"}).get_u64("count"), 42u);
    EXPECT_EQ(create_ok({"-c007"}).get_u64("count"), 7u);
}

// The comparison is exact, so "1e-3" has to give the same double as the literal 0.001. Too large
// an exponent is no error: 1e400 lies beyond the range of a double and becomes infinity. The words
// for infinity are taken in either case and with a sign.
TEST(ParserValuesTest, FloatsAccepted) {
    struct Case {
        std::string text;
        double value;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"5", 5.0},   {".5", 0.5},    {"5.", 5.0},       {"1e-3", 0.001}, {"+1", 1.0},    {"-2.5E2", -250.0},
        {"INF", inf}, {"-inf", -inf}, {"Infinity", inf}, {"1e400", inf},  {"0.78", 0.78},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(create_ok({"--importance=" + c.text}).get_float("importance"), c.value) << c.text;
    }
    // NaN is unequal to itself, so these two cannot stand in the table above, where EXPECT_EQ
    // would fail on a correct result.
    EXPECT_TRUE(std::isnan(*create_ok({"--importance=nan"}).get_float("importance")));
    EXPECT_TRUE(std::isnan(*create_ok({"--importance=NaN"}).get_float("importance")));
    // Single width: the nearest float, and infinity beyond its range.
    EXPECT_EQ(create_ok({"--ratio=0.1"}).get_float("ratio"), static_cast<double>(0.1f));
    // 1e39 fits a double but exceeds the largest float, about 3.4e38, so a ratio parsed at double
    // width would come back finite here.
    EXPECT_EQ(create_ok({"--ratio=1e39"}).get_float("ratio"), inf);
}

// The rules are stricter than those of strtod, which would skip the blank in " 1", read "0x10" as
// 16, accept "nan(1)" and stop quietly before the comma of "1,5". A parser built on it has to
// refuse these forms itself.
TEST(ParserValuesTest, FloatReasons) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "cannot parse float from empty string"},
        {".", "invalid float literal"},
        {"e5", "invalid float literal"},
        {"1e", "invalid float literal"},
        {"1e+", "invalid float literal"},
        {" 1", "invalid float literal"},
        {"1 ", "invalid float literal"},
        {"0x10", "invalid float literal"},
        {"1,5", "invalid float literal"},
        {"infinit", "invalid float literal"},
        {"nan(1)", "invalid float literal"},
        {"--1", "invalid float literal"},
    };
    for (const auto& [text, reason] : cases) {
        const ParseError error = create_error({"--importance=" + text});
        EXPECT_EQ(error.kind, ErrorKind::ValueValidation) << text;
        EXPECT_EQ(error.message,
                  framed("invalid value '" + text + "' for '--importance <IMPORTANCE>': " + reason, values_create_usage));
    }
}

// A value outside a fixed list is an InvalidValue, not the ValueValidation of numbers, and its
// message lists the possible values instead of a reason. The tip appears only when a name is close
// enough: "week" leads to "weekly", "day" to nothing. An empty value is reported as a missing one.
// In a delimited list the pieces are judged one by one, so "mon,Tue,fri" quotes just 'Tue', and
// "mon," fails on the empty piece after its comma.
TEST(ParserValuesTest, ChoicesWithTips) {
    const std::string repeat_values = "\n  [possible values: daily, weekdays, selected-weekdays, weekly, monthly]";
    const std::string weekday_values = "\n  [possible values: mon, tue, wed, thu, fri, sat, sun]";
    const std::string missed_values = "\n  [possible values: skip, run-once]";
    struct Case {
        std::vector<std::string> words;
        std::string message;
        std::string invalid_arg;
    };
    // "mun" is one letter away from both "mon" and "sun", and the expected tip is "sun", the later
    // of the two in the list. A change to how similar names are ranked would show here first.
    const Case cases[] = {
        {{"--repeat", "week"},
         "invalid value 'week' for '--repeat <REPEAT>'" + repeat_values + "\n\n  tip: a similar value exists: 'weekly'",
         "--repeat <REPEAT>"},
        {{"--repeat", "day"}, "invalid value 'day' for '--repeat <REPEAT>'" + repeat_values, "--repeat <REPEAT>"},
        {{"--repeat", "Daily"},
         "invalid value 'Daily' for '--repeat <REPEAT>'" + repeat_values + "\n\n  tip: a similar value exists: 'daily'",
         "--repeat <REPEAT>"},
        {{"--repeat="},
         "a value is required for '--repeat <REPEAT>' but none was supplied" + repeat_values,
         "--repeat <REPEAT>"},
        {{"--weekdays", "mun"},
         "invalid value 'mun' for '--weekdays <WEEKDAYS>'" + weekday_values +
             "\n\n  tip: a similar value exists: 'sun'",
         "--weekdays <WEEKDAYS>"},
        {{"--weekdays", "mon,Tue,fri"},
         "invalid value 'Tue' for '--weekdays <WEEKDAYS>'" + weekday_values +
             "\n\n  tip: a similar value exists: 'tue'",
         "--weekdays <WEEKDAYS>"},
        {{"--weekdays", "mon,,fri"},
         "a value is required for '--weekdays <WEEKDAYS>' but none was supplied" + weekday_values,
         "--weekdays <WEEKDAYS>"},
        {{"--weekdays", "mon,"},
         "a value is required for '--weekdays <WEEKDAYS>' but none was supplied" + weekday_values,
         "--weekdays <WEEKDAYS>"},
        {{"--missed", "run_once"},
         "invalid value 'run_once' for '--missed <MISSED>'" + missed_values +
             "\n\n  tip: a similar value exists: "
             "'run-once'",
         "--missed <MISSED>"},
        // A missing value of a fixed list lists the values too.
        {{"--missed"},
         "a value is required for '--missed <MISSED>' but none was supplied" + missed_values,
         "--missed <MISSED>"},
        // Invalid UTF-8 is shown with the replacement character.
        {{"--missed", "sk\xFFip"},
         "invalid value 'sk\xEF\xBF\xBDip' for '--missed <MISSED>'" + missed_values +
             "\n\n  tip: a similar value exists: 'skip'",
         "--missed <MISSED>"},
    };
    for (const auto& c : cases) {
        // Matching stops at the bad value, before the missing --repeat could be noticed.
        std::vector<std::string> words{"schedules", "create"};
        // The words are built here and not by create_error, whose prefix already holds --repeat
        // daily, while several cases give --repeat themselves.
        words.insert(words.end(), c.words.begin(), c.words.end());
        const ParseError error = parse_error(words);
        EXPECT_EQ(error.kind, ErrorKind::InvalidValue) << testing::PrintToString(c.words);
        EXPECT_EQ(error.message, framed(c.message, values_create_usage)) << testing::PrintToString(c.words);
        EXPECT_EQ(error.invalid_args, std::vector<std::string>{c.invalid_arg});
    }
}

// Repeated options and commas feed one list in the order typed, and duplicates stay: "mon"
// followed by "fri,mon" gives three entries, not two.
TEST(ParserValuesTest, ChoicesAndDelimitedListsAccepted) {
    const ArgMatches matches = create_ok({"--weekdays", "mon", "--missed", "skip", "--weekdays=fri,mon"});
    EXPECT_EQ(matches.get_texts("weekdays"), (std::vector<std::string>{"mon", "fri", "mon"}));
    EXPECT_EQ(matches.get_text("missed"), "skip");
    EXPECT_EQ(matches.get_text("repeat"), "daily");
}

TEST(ParserValuesTest, DefaultsAreParsedLikeTypedInput) {
    // Nothing beyond the required options is typed, so missed and importance come from their
    // defaults. day_of_month has none: it is absent and has no source either, which lets a reader
    // tell "not given" from a default.
    const ArgMatches create = create_ok({});
    EXPECT_EQ(create.get_text("missed"), "run-once");
    EXPECT_EQ(create.source("missed"), ValueSource::Default);
    EXPECT_EQ(create.get_float("importance"), 0.5);
    EXPECT_FALSE(create.contains("day_of_month"));
    EXPECT_FALSE(create.source("day_of_month").has_value());
    EXPECT_EQ(create.source("repeat"), ValueSource::CommandLine);

    const ArgMatches search = sub(parse_ok({"memories", "search", "q"}), {"memories", "search"});
    EXPECT_EQ(search.get_int("limit"), 10);
    EXPECT_EQ(search.source("limit"), ValueSource::Default);
    EXPECT_EQ(search.get_text("mode"), "normal");
    // A typed value replaces the default and changes the source with it, so the same id reports 5
    // from the command line instead of 10.
    const ArgMatches given = sub(parse_ok({"memories", "search", "q", "-n", "5"}), {"memories", "search"});
    EXPECT_EQ(given.get_int("limit"), 5);
    EXPECT_EQ(given.source("limit"), ValueSource::CommandLine);
}

TEST(ParserValuesTest, TextMustBeValidUtf8) {
    // The byte C3 opens a two-byte sequence that the end of the word cuts short. Unlike the errors
    // above, this one names neither the value nor the option, so invalid_args stays empty.
    const ParseError error = create_error({"--note", "a\xC3"});
    EXPECT_EQ(error.kind, ErrorKind::InvalidUtf8);
    EXPECT_EQ(error.message, framed("invalid UTF-8 was detected in one or more arguments", values_create_usage));
    EXPECT_TRUE(error.invalid_args.empty());
    // The encoding is judged before the number: the byte FF gives InvalidUtf8, not an invalid
    // digit.
    EXPECT_EQ(create_error({"--every", "\xFF"}).kind, ErrorKind::InvalidUtf8);
    // Any valid text is accepted, the empty text included.
    EXPECT_EQ(create_ok({"--note", "gr\xC3\xBC\xC3\x9F"}).get_text("note"), "gr\xC3\xBC\xC3\x9F");
    // For free text an empty value counts as given, whereas `--repeat=` above is refused as having
    // none.
    EXPECT_EQ(create_ok({"--note="}).get_text("note"), "");
}

// A fixed list of texts needs valid text like a number does; only a value set shows a bad text
// lossily as one of its invalid values (above).
TEST(ParserValuesTest, FixedListMustBeValidUtf8) {
    const ParseError error = parse_error({"memories", "search", "q", "--mode", "no\xFFrmal"});
    EXPECT_EQ(error.kind, ErrorKind::InvalidUtf8);
    EXPECT_EQ(error.message, framed("invalid UTF-8 was detected in one or more arguments",
                                    "tolv memories search [OPTIONS] <QUERY>..."));
    EXPECT_TRUE(error.invalid_args.empty());
    // A proper name from the same list passes, so the failure above is due to the byte and not to
    // the option.
    EXPECT_EQ(sub(parse_ok({"memories", "search", "q", "--mode", "deep"}), {"memories", "search"}).get_text("mode"),
              "deep");
}

}  // namespace
}  // namespace tolv::cli::test
