#include "sessions/common/session_times.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace tolv::sessions {
namespace {

TEST(ParseTimestampSeconds, ReadsDateTimes) {
    struct Case {
        std::string_view text;
        double seconds;
    };
    const Case cases[] = {
        {"1970-01-01T00:00:00", 0},
        {"1970-01-01T00:00:00Z", 0},
        {"  2024-05-01T12:30:00Z \n", 1714566600},
        {"2024-05-01 12:30:00", 1714566600},
        {"2024-05-01T12:30:00+02:00", 1714566600 - 7200},
        {"2024-05-01T12:30:00-05:00", 1714566600 + 18000},
        {"2024-05-01T12:30:00.250Z", 1714566600.25},
        {"2024-05-01T12:30", 1714566600},
        {"2024-5-1T9:5:7", 1714554307},
        {"2024-13-01T00:00:00", 1735689600},              // month 13 runs into the next year
        {"2024-05-01-x 12:30:00", 1714566600},             // date pieces after the third are ignored
        {"2024-05-01T12:30:00.abcZ", 1714566600},         // an unreadable fraction counts as 0
        {"9999-12-31T23:59:60", 253402300800},             // the first second of the year 10000
    };
    for (const Case& c : cases) {
        const auto seconds = parse_timestamp_seconds(c.text);
        ASSERT_TRUE(seconds.has_value()) << c.text;
        EXPECT_DOUBLE_EQ(*seconds, c.seconds) << c.text;
    }
}

// A fraction of any length is the nearest double to "0.{digits}" exactly; other texts after the dot
// are read as that number would be.
TEST(ParseTimestampSeconds, FractionsReadExactly) {
    for (const std::string digits : {"5", "562", "1", "999999", "123456789012345", "1234567890123456",
                                     "30000000000000000000001", "", "5e3", "2.5"}) {
        const auto seconds = parse_timestamp_seconds("1970-01-01T00:00:00." + digits + "Z");
        ASSERT_TRUE(seconds.has_value()) << digits;
        EXPECT_EQ(*seconds, digits.empty() ? 0.0 : digits == "2.5" ? 0.0 : std::strtod(("0." + digits).c_str(), nullptr))
            << digits;
    }
    // Added to whole seconds, the fraction is rounded once, as it always was.
    EXPECT_EQ(*parse_timestamp_seconds("2025-08-28T13:13:47.562Z"), 1756386827.0 + 0.562);
}

TEST(ParseTimestampSeconds, RefusesWhatIsNoDateTime) {
    const std::string_view refused[] = {
        "2024-05-01",                     // no clock
        "2024-05-01t12:30:00",            // lower-case separator
        "2024-05-01T12:30:00z",           // lower-case zone letter
        "2024-05-01T12:30:00+0200",       // offset without a colon
        "2024-05-01T12",                  // hour only
        "2024-05T12:30:00",               // year and month only
        "-2024-05-01T12:30:00",           // a negative year cannot be written
        "2024-05-01T12:30:00+ab:00",      // unreadable offset
        "hello world",
        "",
        "99999999999999-01-01T00:00:00",  // beyond the 64-bit range of seconds
        "2024-05-01T12:30:99999999999999999999",
    };
    for (const std::string_view text : refused) {
        EXPECT_FALSE(parse_timestamp_seconds(text).has_value()) << text;
    }
}

TEST(FormatEpochSeconds, WritesCivilUtc) {
    struct Case {
        double seconds;
        std::string_view text;
    };
    const Case cases[] = {
        {0, "1970-01-01T00:00:00"},
        {std::nan(""), "1970-01-01T00:00:00"},
        {1700000000.999, "2023-11-14T22:13:20"},
        {-0.5, "1970-01-01T00:00:00"},
        {-1.5, "1969-12-31T23:59:59"},
        {253402300800, "10000-01-01T00:00:00"},
        {-62167219201, "-001-12-31T23:59:59"},
        {1e20, "292277026596-12-04T15:30:07"},
        {-1e20, "-292277022657-01-27T08:29:52"},
        {std::numeric_limits<double>::infinity(), "292277026596-12-04T15:30:07"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_epoch_seconds(c.seconds), c.text) << c.seconds;
    }
}

TEST(EpochSecondsFromNumber, ReadsTheUnitByMagnitude) {
    struct Case {
        double value;
        double seconds;
    };
    const Case cases[] = {
        {1700000000, 1700000000},
        {1e10, 1e10},                        // the bound itself is still seconds
        {1700000000123, 1700000000.123},     // milliseconds
        {1e15, 1e12},                        // the bound itself is milliseconds
        {1700000000123456, 1700000000.123456},  // microseconds
        {1e18, 1e12},                        // the bound itself is microseconds
        {1.7e18 + 123456789, 1.7e9 + 0.123456789},  // nanoseconds
        {-1700000000123, -1700000000.123},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(epoch_seconds_from_number(c.value), c.seconds, 1e-3) << c.value;
    }
}

}  // namespace
}  // namespace tolv::sessions
