#include "core/output/timestamp.h"

namespace tolv {
namespace {

// A fixed-width signed decimal field: digits, or "+"/"-" followed by at least one digit.
std::optional<std::int64_t> read_field(std::string_view text, std::size_t start, std::size_t length) {
    const auto field = text.substr(start, length);
    std::size_t pos = 0;
    bool negative = false;
    if (!field.empty() && (field[0] == '+' || field[0] == '-')) {
        negative = field[0] == '-';
        pos = 1;
    }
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

std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t year_of_era = year - era * 400;
    const std::int64_t shifted_month = month > 2 ? month - 3 : month + 9;
    const std::int64_t day_of_year = (153 * shifted_month + 2) / 5 + static_cast<std::int64_t>(day) - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

std::optional<std::int64_t> parse_timestamp_secs(std::string_view text) {
    if (text.size() < 10) {
        return std::nullopt;
    }
    const auto year = read_field(text, 0, 4);
    const auto month = read_field(text, 5, 2);
    const auto day = read_field(text, 8, 2);
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) {
        return std::nullopt;
    }
    std::int64_t hour = 0;
    std::int64_t minute = 0;
    std::int64_t second = 0;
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

}  // namespace tolv
