/*
 * Converts between epoch seconds and civil UTC date-times. Parsing splits the text into date, zone
 * and clock time, sums them as 128-bit whole seconds and adds the fraction last; formatting splits
 * the whole seconds into a day and a second of that day. The two calendar helpers are inverses
 * that share one base day, 0000-03-01, so their constants must change together. No function keeps
 * state between calls.
 */
#include "sessions/common/session_times.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/decimal.h"
#include "core/output/unicode_text.h"

namespace tolv::sessions {
namespace {

using i128 = __int128;

// The proleptic Gregorian day count from 1970-01-01. Out-of-range months and days run on into the
// next ones; 128-bit arithmetic keeps any 64-bit input from overflowing.
i128 days_from_civil_wide(i128 year, i128 month, i128 day) {
    // Years are counted from March, which puts the leap day at the end of a year; January and
    // February therefore belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Division cuts toward zero, so a negative year is shifted by 399 first to round down;
    // year_of_era then stays within 0 to 399.
    const i128 era = (year >= 0 ? year : year - 399) / 400;
    const i128 year_of_era = year - era * 400;
    // With March as month 0, (153 * m + 2) / 5 gives the days before month m: 0 for March, 31 for
    // April, 306 for January.
    const i128 day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const i128 day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1970-01-01 the era is 4 and the day of era 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + day_of_era - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

Civil civil_from_days(std::int64_t days) {
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t day_of_era = z - era * 146097;
    // Takes out the leap days before dividing by 365. On the last day of an era, 146096, this is
    // 146096 - 100 + 4 - 1 = 145999, giving year 399; without the last term it would give 400.
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t mp = (5 * day_of_year + 2) / 153;
    const auto day = static_cast<unsigned>(day_of_year - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    // January and February were counted in the March-based year before, so the civil year is one
    // higher.
    return Civil{year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Fills with zeros on the left; a longer number is never cut, so years above 9999 keep all their
// digits.
std::string padded(std::uint64_t value, std::size_t width) {
    std::string digits = std::to_string(value);
    if (digits.size() < width) {
        digits.insert(0, width - digits.size(), '0');
    }
    return digits;
}

// A fraction of up to 15 digits, read without a text made for it: the digits and the power of ten
// are both exact doubles, so their quotient is the nearest double to the decimal, as the general
// reading gives. False for anything else, which is read the general way.
bool plain_fraction(std::string_view digits, double& fraction) {
    const auto value = digits.size() <= 15 ? parse_decimal_u64(digits) : std::nullopt;
    if (!value) {
        return false;
    }
    double scale = 1;
    // The scale follows the number of digits, not the value, so leading zeros count: "05" is 5 /
    // 100.
    for (std::size_t i = 0; i < digits.size(); ++i) {
        scale *= 10;
    }
    fraction = static_cast<double>(*value) / scale;
    return true;
}

}  // namespace

// The magnitude decides, so times before 1970 scale alike: -1700000000000 is above 1e10 but not
// 1e15 and becomes -1700000000. NaN fails every comparison and is returned as it is.
double epoch_seconds_from_number(double value) {
    const double magnitude = std::fabs(value);
    if (magnitude > 1e18) {
        return value / 1e9;
    }
    if (magnitude > 1e15) {
        return value / 1e6;
    }
    if (magnitude > 1e10) {
        return value / 1e3;
    }
    return value;
}

std::optional<double> parse_timestamp_seconds(std::string_view text) {
    text = trim_white_space(text);
    const std::size_t split = text.find_first_of("T ");
    if (split == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view date = text.substr(0, split);
    std::string_view time = text.substr(split + 1);

    std::int64_t date_fields[3] = {0, 0, 0};
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        // After a field with no dash behind it, start lies past the end, so a date with fewer than
        // three fields, such as "2024-05", is refused here before substr could throw.
        if (start > date.size()) {
            return std::nullopt;
        }
        const std::size_t dash = date.find('-', start);
        const std::size_t end = dash == std::string_view::npos ? date.size() : dash;
        const auto field = parse_decimal_i64(date.substr(start, end - start));
        if (!field) {
            return std::nullopt;
        }
        date_fields[i] = *field;
        start = dash == std::string_view::npos ? date.size() + 1 : dash + 1;
    }

    // The zone is taken off before the time is split, because its own colon would otherwise count
    // as one of the time's. A sign counts as a zone only when a colon follows it.
    i128 offset = 0;
    if (!time.empty() && time.back() == 'Z') {
        time.remove_suffix(1);
    } else {
        const std::size_t sign = time.find_last_of("+-");
        if (sign != std::string_view::npos && time.find(':', sign) != std::string_view::npos) {
            const std::string_view zone = time.substr(sign + 1);
            const std::size_t colon = zone.find(':');
            const auto hours = parse_decimal_i64(zone.substr(0, colon));
            const auto minutes = parse_decimal_i64(zone.substr(colon + 1));
            if (!hours || !minutes) {
                return std::nullopt;
            }
            const i128 span = static_cast<i128>(*hours) * 3600 + static_cast<i128>(*minutes) * 60;
            // The offset is undone to reach UTC: 12:00+02:00 has a span of 7200, which is
            // subtracted and leaves 10:00. The sign covers hours and minutes together.
            offset = time[sign] == '+' ? -span : span;
            time = time.substr(0, sign);
        }
    }

    const std::size_t first_colon = time.find(':');
    if (first_colon == std::string_view::npos) {
        return std::nullopt;
    }
    const auto hour = parse_decimal_i64(time.substr(0, first_colon));
    const std::string_view after_hour = time.substr(first_colon + 1);
    const std::size_t second_colon = after_hour.find(':');
    const auto minute = parse_decimal_i64(after_hour.substr(0, second_colon));
    if (!hour || !minute) {
        return std::nullopt;
    }
    std::string_view seconds_piece = "0";
    if (second_colon != std::string_view::npos) {
        const std::string_view rest = after_hour.substr(second_colon + 1);
        // Text after a further colon is ignored.
        seconds_piece = rest.substr(0, rest.find(':'));
    }
    const std::size_t dot = seconds_piece.find('.');
    const auto whole = parse_decimal_i64(seconds_piece.substr(0, dot));
    if (!whole) {
        return std::nullopt;
    }
    double fraction = 0;
    // Longer fractions go through from_chars; one it cannot read in full leaves the fraction at 0
    // without refusing the timestamp.
    if (dot != std::string_view::npos && !plain_fraction(seconds_piece.substr(dot + 1), fraction)) {
        const std::string fraction_text = "0." + std::string(seconds_piece.substr(dot + 1));
        double value = 0;
        const auto [end, error] =
            std::from_chars(fraction_text.data(), fraction_text.data() + fraction_text.size(), value);
        if (error == std::errc() && end == fraction_text.data() + fraction_text.size()) {
            fraction = value;
        }
    }

    const i128 total = days_from_civil_wide(date_fields[0], date_fields[1], date_fields[2]) * 86400 +
                       static_cast<i128>(*hour) * 3600 + offset + static_cast<i128>(*minute) * 60 + *whole;
    // The range must be checked while the sum is still 128 bits wide, before the narrowing below.
    if (total > std::numeric_limits<std::int64_t>::max() || total < std::numeric_limits<std::int64_t>::min()) {
        return std::nullopt;
    }
    // The fraction always counts forward, also before 1970: 1969-12-31T23:59:59.5 is -1 + 0.5 =
    // -0.5.
    return fraction + static_cast<double>(static_cast<std::int64_t>(total));
}

std::string format_epoch_seconds(double seconds) {
    std::int64_t whole = 0;
    // Converting NaN or an out-of-range double to an integer is undefined, so those cases are
    // settled first. The upper bound is 2^63 itself, since the largest int64 has no exact double;
    // -2^63 is still convertible.
    if (std::isnan(seconds)) {
        whole = 0;
    } else if (seconds >= 9223372036854775808.0) {
        whole = std::numeric_limits<std::int64_t>::max();
    } else if (seconds < -9223372036854775808.0) {
        whole = std::numeric_limits<std::int64_t>::min();
    } else {
        whole = static_cast<std::int64_t>(seconds);
    }
    std::int64_t days = whole / 86400;
    std::int64_t second_of_day = whole % 86400;
    // The remainder takes the sign of the seconds, so a negative one borrows a day: -1 becomes
    // second 86399 of day -1, 1969-12-31T23:59:59.
    if (second_of_day < 0) {
        second_of_day += 86400;
        days -= 1;
    }
    const Civil civil = civil_from_days(days);
    std::string text;
    if (civil.year < 0) {
        // Adding 1 before negating keeps the negation in range for any int64; year -1 gives 0 + 1,
        // written "-001".
        text = "-" + padded(static_cast<std::uint64_t>(-(civil.year + 1)) + 1, 3);
    } else {
        text = padded(static_cast<std::uint64_t>(civil.year), 4);
    }
    text += "-" + padded(civil.month, 2) + "-" + padded(civil.day, 2) + "T" +
            padded(static_cast<std::uint64_t>(second_of_day / 3600), 2) + ":" +
            padded(static_cast<std::uint64_t>(second_of_day / 60 % 60), 2) + ":" +
            padded(static_cast<std::uint64_t>(second_of_day % 60), 2);
    return text;
}

}  // namespace tolv::sessions
