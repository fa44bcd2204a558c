// The server's timestamps read into Unix seconds and shown as relative ages.
#include "core/output/timestamp.h"

#include <chrono>

#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// A fixed-width signed decimal field: digits, or "+"/"-" followed by at least one digit.
std::optional<std::int64_t> read_field(std::string_view text, std::size_t start, std::size_t length) {
    // `parse_timestamp_secs` checks the text's size first, so the field has its full width here,
    // and with four digits at most `value` cannot overflow.
    const auto field = text.substr(start, length);
    std::size_t pos = 0;
    bool negative = false;
    if (!field.empty() && (field[0] == '+' || field[0] == '-')) {
        negative = field[0] == '-';
        pos = 1;
    }
    // An empty field or a lone sign holds no digit and fails, rather than reading as 0.
    if (pos == field.size()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (; pos < field.size(); ++pos) {
        const char c = field[pos];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

}  // namespace

// Years are counted from March, so a leap day falls at the very end of a year and the month
// offsets need no leap-year case. For 1970-01-01 the year becomes 1969: era 4, year 369 of it, day
// 306 of that year, and 584388 + 135080 - 719468 = 0.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    // Integer division truncates toward zero, so a negative year is shifted first to round down:
    // -1 lands in era -1 as year 399, which keeps `year_of_era` within 0-399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t year_of_era = year - era * 400;
    const std::int64_t shifted_month = month > 2 ? month - 3 : month + 9;
    // The fraction yields the days before each month, counted from March: 0 for March, 31 for
    // April, 61 for May.
    const std::int64_t day_of_year = (153 * shifted_month + 2) / 5 + static_cast<std::int64_t>(day) - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

std::optional<std::int64_t> parse_timestamp_secs(std::string_view text) {
    // With fewer than ten bytes a field would be cut short, and `substr` throws once a field
    // starts past the end.
    if (text.size() < 10) {
        return std::nullopt;
    }
    const auto year = read_field(text, 0, 4);
    const auto month = read_field(text, 5, 2);
    const auto day = read_field(text, 8, 2);
    // The lower bounds also reject signed values such as "-1", which the casts to unsigned below
    // rely on.
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) {
        return std::nullopt;
    }
    std::int64_t hour = 0;
    std::int64_t minute = 0;
    std::int64_t second = 0;
    // A shorter text, or another byte at 10, is no error and reads as midnight. Once this branch
    // is taken, one unreadable time field fails the whole text.
    if (text.size() >= 19 && (text[10] == 'T' || text[10] == ' ')) {
        const auto h = read_field(text, 11, 2);
        const auto m = read_field(text, 14, 2);
        const auto s = read_field(text, 17, 2);
        if (!h || !m || !s) {
            return std::nullopt;
        }
        hour = *h;
        minute = *m;
        second = *s;
    }
    const auto days = days_from_civil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

namespace {

// `seconds` (at least 60) in the largest unit that fits, fractions dropped.
std::string age_units(std::int64_t seconds) {
    // Minutes stop at one hour, but hours run to 48, days to 60 and 30-day months to 24: 90000
    // gives "25h" and 172800 gives "2d". Years have 365 days, so the 720 days at which months end
    // read "1y".
    if (seconds < 3600) {
        return std::to_string(seconds / 60) + "m";
    }
    if (seconds < 172800) {
        return std::to_string(seconds / 3600) + "h";
    }
    if (seconds < 5184000) {
        return std::to_string(seconds / 86400) + "d";
    }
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
        // The cut counts characters, not bytes, so it cannot split a multi-byte one.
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
    // The sign picks the wording and the magnitude the unit: -7200 gives "2h ago", 300 gives "in
    // 5m".
    return diff < 0 ? age_units(magnitude) + " ago" : "in " + age_units(magnitude);
}

std::string format_relative_time(std::optional<std::string_view> timestamp) {
    return format_relative_time(timestamp, unix_now_secs());
}

}  // namespace tolv
