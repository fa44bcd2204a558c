// Reading the server's timestamps ("2024-05-01T12:30:00Z" and the like) into Unix seconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolv {

// Days from 1970-01-01 to the date in the proleptic Gregorian calendar, any year (negative ones
// too). A day beyond the month's length counts on into the next month (31 February is in March).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

// Seconds since 1970-01-01T00:00:00 UTC of a text that holds YYYY-MM-DD at bytes 0-9, optionally
// followed at byte 10 by "T" or a blank and HH:MM:SS at bytes 11-18. Separators are not examined,
// everything after byte 18 (fractions, "Z", an offset) is ignored and the time is read as UTC.
// Month must be 1-12 and day 1-31; hours, minutes and seconds are not range-checked.
std::optional<std::int64_t> parse_timestamp_secs(std::string_view text);

// Relative times for people: "now", "5m", "3h", "2d", "4mo", "1y", with "ago" and "in" where the
// direction matters.

// The current time in whole seconds since 1970 (0 when the clock reads earlier).
std::int64_t unix_now_secs();

// The age of a timestamp: "-" without one (or an empty one), its first 10 characters when it does
// not parse, "now" under a minute (a future time included), else the largest fitting unit.
std::string format_age(std::optional<std::string_view> timestamp, std::int64_t now);
std::string format_age(std::optional<std::string_view> timestamp);

// Like `format_age` in both directions: "now" within a minute either way, else "{} ago" for the
// past and "in {}" for the future.
std::string format_relative_time(std::optional<std::string_view> timestamp, std::int64_t now);
std::string format_relative_time(std::optional<std::string_view> timestamp);

}  // namespace tolv
