/*
 * Checks how a timestamp's text and a current time become a short age such as "47h" or a phrase
 * such as "in 1m". The current time is passed in as seconds, so boundaries can be hit exactly; one
 * test leaves it out and reads the real clock. Text that is no timestamp comes back cut to ten
 * characters.
 */
#include "core/output/age.h"

#include <gtest/gtest.h>

namespace tolv {
namespace {

// Has to name the same instant as kStampText, since cases add their offsets to this number.
constexpr std::int64_t kStamp = 1704067200;  // 2024-01-01T00:00:00Z
constexpr const char* kStampText = "2024-01-01T00:00:00Z";

TEST(FormatAge, UsesTheLargestFittingUnit) {
    struct Case {
        std::int64_t age;
        std::string expected;
    };
    // Hours run to 47, days to 59, then months of 30 days to 23. Years divide by 365 days, so 720
    // days, which is 24 such months, gives 1y and 730 gives 2y.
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
    // A negative difference puts the timestamp in the future. Units are chosen by the size of the
    // difference: 7200 seconds ahead is "in 2h".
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
