// Relative times for people: "now", "5m", "3h", "2d", "4mo", "1y", with "ago" and "in" where the
// direction matters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolv {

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
