// Whole texts read as decimal integers: ASCII digits and nothing around them, none when out of range;
// and the test for a decimal number written out whole.
// The readers of outside files and of cached state share these so that "+", "-", white space and
// overflow are refused alike everywhere. Also the sums of integers read so: they never overflow.
#pragma once

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace tolv {

// `text` whole as an `Int` in from_chars' form: digits, and a leading "-" for a signed `Int`.
template <class Int>
std::optional<Int> parse_whole_decimal(std::string_view text) {
    Int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// One or more ASCII digits, no sign.
inline std::optional<std::uint64_t> parse_decimal_u64(std::string_view text) {
    return parse_whole_decimal<std::uint64_t>(text);
}

// An optional "+" or "-", then one or more ASCII digits.
inline std::optional<std::int64_t> parse_decimal_i64(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) {
            return std::nullopt;
        }
    }
    return parse_whole_decimal<std::int64_t>(text);
}

// A decimal number written out whole, read in one pass at any length: an optional "+" or "-", ASCII
// digits with an optional fraction (or a fraction alone: ".5", but not "."), then an optional exponent
// ("e" or "E", an optional sign, one or more digits).
inline bool is_decimal_number_text(std::string_view text) {
    const auto digits_from = [&](std::size_t at) {
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            ++at;
        }
        return at;
    };
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    const std::size_t whole_start = at;
    at = digits_from(at);
    bool has_digits = at > whole_start;
    if (at < text.size() && text[at] == '.') {
        const std::size_t fraction_start = ++at;
        at = digits_from(at);
        has_digits = has_digits || at > fraction_start;
    }
    if (!has_digits) {
        return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            ++at;
        }
        const std::size_t exponent_start = at;
        at = digits_from(at);
        if (at == exponent_start) {
            return false;
        }
    }
    return at == text.size();
}

// Sums and differences of counts or lengths a server reports: a result past the 64-bit range stays
// at the end of the range it overflowed.
inline std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    if (__builtin_add_overflow(a, b, &result)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return result;
}

inline std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    if (__builtin_sub_overflow(a, b, &result)) {
        return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return result;
}

}  // namespace tolv
