/*
 * Turns a timestamp and a current time into a short age, or into a distance with its direction.
 * The overloads without `now` read the system clock once and pass it on. Missing, empty and
 * unparsable timestamps are answered before any arithmetic, and differences under a minute never
 * reach the table of units.
 */
#include "core/output/age.h"

#include <chrono>

#include "core/output/timestamp.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// `seconds` (at least 60) in the largest unit that fits, fractions dropped.
std::string age_units(std::int64_t seconds) {
    if (seconds < 3600) {
        return std::to_string(seconds / 60) + "m";
    }
    // Hours run up to 48 and days up to 60, so neither days nor months show a count of 1: 172799
    // gives "47h", 172800 "2d" and 5184000 "2mo".
    if (seconds < 172800) {
        return std::to_string(seconds / 3600) + "h";
    }
    if (seconds < 5184000) {
        return std::to_string(seconds / 86400) + "d";
    }
    // Months count as 30 days and years as 365, so the switch at 720 days gives "1y": 62208000 /
    // 31536000 is 1 without its fraction.
    if (seconds < 62208000) {
        return std::to_string(seconds / 2592000) + "mo";
    }
    return std::to_string(seconds / 31536000) + "y";
}

}  // namespace

std::int64_t unix_now_secs() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    return seconds > 0 ? static_cast<std::int64_t>(seconds) : 0;
}

std::string format_age(std::optional<std::string_view> timestamp, std::int64_t now) {
    if (!timestamp || timestamp->empty()) {
        return "-";
    }
    const auto secs = parse_timestamp_secs(*timestamp);
    if (!secs) {
        return std::string(first_chars(*timestamp, 10));
    }
    const std::int64_t age = now - *secs;
    if (age < 60) {
        return "now";
    }
    return age_units(age);
}

std::string format_age(std::optional<std::string_view> timestamp) {
    return format_age(timestamp, unix_now_secs());
}

std::string format_relative_time(std::optional<std::string_view> timestamp, std::int64_t now) {
    if (!timestamp || timestamp->empty()) {
        return "-";
    }
    const auto secs = parse_timestamp_secs(*timestamp);
    if (!secs) {
        return std::string(first_chars(*timestamp, 10));
    }
    const std::int64_t diff = *secs - now;
    const std::int64_t magnitude = diff < 0 ? -diff : diff;
    if (magnitude < 60) {
        return "now";
    }
    // `age_units` takes only a magnitude, so the sign of `diff` picks the wording: -7200 gives "2h
    // ago", 90 "in 1m".
    return diff < 0 ? age_units(magnitude) + " ago" : "in " + age_units(magnitude);
}

std::string format_relative_time(std::optional<std::string_view> timestamp) {
    return format_relative_time(timestamp, unix_now_secs());
}

}  // namespace tolv
