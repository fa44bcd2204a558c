/*
 * Checks how timestamp text becomes seconds since 1970, and how the distance between two times
 * becomes a short label. Day counts come first, because the signed-year cases take their expected
 * values from them. The formatting cases hand in their own "now", so that results don't hang on
 * the clock; one test reads the real one. Missing or empty timestamps show as a dash, and text
 * that can't be parsed is shown itself, cut to ten characters.
 */
#include "core/output/timestamp.h"

#include <gtest/gtest.h>

namespace tolv {
namespace {

constexpr std::int64_t kNewYear2024 = 1704067200;  // 2024-01-01T00:00:00Z

TEST(DaysFromCivil, CountsDaysFromTheEpochInTheProlepticCalendar) {
    EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
    EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
    EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
    // 54 years of 365 days plus 13 leap days make 19723 days, and 19723 * 86400 = 1704067200.
    EXPECT_EQ(days_from_civil(2024, 1, 1) * 86400, kNewYear2024);
    EXPECT_EQ(days_from_civil(0, 3, 1), -719468);
    EXPECT_EQ(days_from_civil(-1, 3, 1), -719468 - 366);  // year 0 is a leap year
    // A day beyond the month's length counts on into the next month.
    EXPECT_EQ(days_from_civil(2023, 2, 31), days_from_civil(2023, 3, 3));
    EXPECT_EQ(days_from_civil(2024, 2, 31), days_from_civil(2024, 3, 2));
}

TEST(ParseTimestampSecs, ReadsFixedPositions) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> expected;
    };
    const std::int64_t afternoon = kNewYear2024 + 12 * 3600 + 30 * 60 + 15;
    // The date is read from bytes 0-3, 5-6 and 8-9, the time from bytes 11-12, 14-15 and 17-18.
    // Once a "T" or blank and enough bytes call for a time, a field that is no number fails the
    // whole text instead of leaving the date alone. A sign may fill part of a field: "+1" reads as
    // month 1, while "1-" and "+-" are no numbers.
    const Case cases[] = {
        {"2024-01-01", kNewYear2024},
        {"2024-01-01T00:00:00Z", kNewYear2024},
        {"2024-01-01 12:30:15", afternoon},
        {"2024-01-01T12:30:15.123456+02:00", afternoon},    // the offset is ignored: read as UTC
        {"2024/01/01T12-30-15", afternoon},                 // separators are not examined
        {"2024-01-01X12:30:15", kNewYear2024},              // no "T" or blank: the date alone
        {"2024-01-01T12:30", kNewYear2024},                 // shorter than 19 bytes: the date alone
        {"2024-01-01T99:00:00", kNewYear2024 + 99 * 3600},  // hours are not range-checked
        {"2024-+1-01", kNewYear2024},
        {"2024-02-31", kNewYear2024 + (31 + 29 + 1) * 86400},  // 2 March
        {"2024-13-01", std::nullopt},
        {"2024-00-01", std::nullopt},
        {"2024-01-32", std::nullopt},
        {"2024-01-00", std::nullopt},
        {"2024-01-0", std::nullopt},
        {"", std::nullopt},
        {"yesterday!", std::nullopt},
        {"2024-01-01Txx:30:15", std::nullopt},
        {"2024-\xC3\xA9-01", std::nullopt},  // a field boundary inside a character
        {"2024-1-01x", std::nullopt},
        {"2024-+-011", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_timestamp_secs(c.text), c.expected) << c.text;
    }
}

TEST(ParseTimestampSecs, AcceptsSignedYears) {
    // The sign takes one of the four year bytes, so "-001" is year -1.
    EXPECT_EQ(parse_timestamp_secs("-001-03-01"), days_from_civil(-1, 3, 1) * 86400);
    EXPECT_EQ(parse_timestamp_secs("+970-01-01"), days_from_civil(970, 1, 1) * 86400);
}

// Must name the same instant as the text below: cases add their age to this number, while the
// formatter parses the text.
constexpr std::int64_t kStamp = 1704067200;  // 2024-01-01T00:00:00Z
constexpr const char* kStampText = "2024-01-01T00:00:00Z";

TEST(FormatAge, UsesTheLargestFittingUnit) {
    struct Case {
        std::int64_t age;
        std::string expected;
    };
    // Units are cut, not rounded, and change at 60 seconds, 60 minutes, 48 hours, 60 days and 720
    // days. A month counts as 30 days and a year as 365, so 719 / 30 gives "23mo" and 720 / 365
    // gives "1y".
    const Case cases[] = {
        {0, "now"},          {59, "now"},         {-30, "now"},  // a future time
        {-86400, "now"},     {60, "1m"},          {3599, "59m"},       {3600, "1h"},        {47 * 3600, "47h"},
        {172799, "47h"},     {172800, "2d"},      {59 * 86400, "59d"}, {60 * 86400, "2mo"}, {719 * 86400, "23mo"},
        {720 * 86400, "1y"}, {730 * 86400, "2y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_age(kStampText, kStamp + c.age), c.expected) << c.age;
    }
}

TEST(FormatAge, ShowsMissingAndUnreadableTimestamps) {
    EXPECT_EQ(format_age(std::nullopt, kStamp), "-");
    EXPECT_EQ(format_age("", kStamp), "-");
    EXPECT_EQ(format_age("not a timestamp at all", kStamp), "not a time");
    EXPECT_EQ(format_age("last week", kStamp), "last week");
    // Ten characters, not ten bytes.
    const std::string three = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
    // Twelve characters of three bytes go in and ten come out, 30 bytes; a cut at ten bytes would
    // split the fourth character.
    EXPECT_EQ(format_age(three + three + three + three, kStamp), three + three + three + "\xE6\x97\xA5");
}

TEST(FormatAge, ReadsTheRealClockWithoutANow) {
    EXPECT_EQ(format_age("2000-01-01"), std::to_string((unix_now_secs() - 946684800) / 31536000) + "y");
    EXPECT_EQ(format_age("2999-01-01"), "now");
}

TEST(FormatRelativeTime, ShowsBothDirections) {
    struct Case {
        std::int64_t now_minus_stamp;
        std::string expected;
    };
    // A positive difference puts the stamp in the past. Unlike an age, a future time keeps its
    // distance, with the same units: -7200 is "in 2h", and only less than a minute either way is
    // "now".
    const Case cases[] = {
        {0, "now"},     {59, "now"},      {-59, "now"},       {60, "1m ago"},          {-60, "in 1m"},
        {90, "1m ago"}, {-7200, "in 2h"}, {172800, "2d ago"}, {-720 * 86400, "in 1y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_relative_time(kStampText, kStamp + c.now_minus_stamp), c.expected) << c.now_minus_stamp;
    }
    EXPECT_EQ(format_relative_time(std::nullopt, kStamp), "-");
    EXPECT_EQ(format_relative_time("", kStamp), "-");
    EXPECT_EQ(format_relative_time("tomorrow morning", kStamp), "tomorrow m");
}

}  // namespace

}  // namespace tolv
