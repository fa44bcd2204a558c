#include "core/json/json_meaning.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/bounded_json.h"
#include "core/json/json_scan.h"
#include "core/output/ascii_case.h"

namespace tolv {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_hex(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A decimal integer of any length: its digits without leading zeros, zero with no digits and no sign.
struct DecimalInteger {
    bool negative = false;
    std::string digits;

    bool operator==(const DecimalInteger&) const = default;
};

// Whether the magnitude `a` is below `b`, -1; above, 1; else 0. Both without leading zeros.
int compare_decimal_magnitudes(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

std::string add_decimal_magnitudes(std::string_view a, std::string_view b) {
    std::string sum;
    int carry = 0;
    for (std::size_t i = 0; i < a.size() || i < b.size() || carry != 0; ++i) {
        const int digit =
            carry + (i < a.size() ? a[a.size() - 1 - i] - '0' : 0) + (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
        sum.push_back(static_cast<char>('0' + digit % 10));
        carry = digit / 10;
    }
    return {sum.rbegin(), sum.rend()};
}

// `a` less `b`, where `a` is the larger.
std::string subtract_decimal_magnitudes(std::string_view a, std::string_view b) {
    std::string difference;
    int borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        int digit = (a[a.size() - 1 - i] - '0') - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
        borrow = digit < 0 ? 1 : 0;
        difference.push_back(static_cast<char>('0' + digit + 10 * borrow));
    }
    while (!difference.empty() && difference.back() == '0') {
        difference.pop_back();
    }
    return {difference.rbegin(), difference.rend()};
}

DecimalInteger decimal_integer(std::int64_t value) {
    DecimalInteger number;
    number.negative = value < 0;
    const std::uint64_t magnitude =
        number.negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    if (magnitude != 0) {
        number.digits = std::to_string(magnitude);
    }
    return number;
}

DecimalInteger decimal_sum(const DecimalInteger& a, const DecimalInteger& b) {
    if (a.negative == b.negative) {
        return {a.negative, add_decimal_magnitudes(a.digits, b.digits)};
    }
    const int order = compare_decimal_magnitudes(a.digits, b.digits);
    if (order == 0) {
        return {};
    }
    return order > 0 ? DecimalInteger{a.negative, subtract_decimal_magnitudes(a.digits, b.digits)}
                     : DecimalInteger{b.negative, subtract_decimal_magnitudes(b.digits, a.digits)};
}

// A number's exact value, digits × 10^exponent: the digits without leading or trailing zeros, zero
// with no digits, no sign and exponent 0. Read from the text, never through a double, which holds no
// more than about 17 digits and would make integers that differ further on one; the exponent is read
// whole too, however long it is written.
struct ExactNumber {
    bool negative = false;
    std::string digits;
    DecimalInteger exponent;

    bool operator==(const ExactNumber&) const = default;
};

// `text` whole as a JSON number ("-"? then "0" or a digit string not starting with 0, an optional
// fraction, an optional exponent); none for any other text.
std::optional<ExactNumber> exact_number(std::string_view text) {
    std::size_t at = 0;
    ExactNumber number;
    if (at < text.size() && text[at] == '-') {
        number.negative = true;
        ++at;
    }
    const std::size_t whole_start = at;
    if (at < text.size() && text[at] == '0') {
        ++at;
    } else {
        while (at < text.size() && is_digit(text[at])) {
            ++at;
        }
    }
    if (at == whole_start) {
        return std::nullopt;
    }
    number.digits = text.substr(whole_start, at - whole_start);
    std::size_t fraction_digits = 0;
    if (at < text.size() && text[at] == '.') {
        const std::size_t fraction_start = ++at;
        while (at < text.size() && is_digit(text[at])) {
            ++at;
        }
        if (at == fraction_start) {
            return std::nullopt;
        }
        fraction_digits = at - fraction_start;
        number.digits += text.substr(fraction_start, fraction_digits);
    }
    DecimalInteger written_exponent;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        bool negative_exponent = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            negative_exponent = text[at] == '-';
            ++at;
        }
        const std::size_t exponent_start = at;
        while (at < text.size() && is_digit(text[at])) {
            ++at;
        }
        if (at == exponent_start) {
            return std::nullopt;
        }
        const std::string_view exponent_digits = text.substr(exponent_start, at - exponent_start);
        const std::size_t first = exponent_digits.find_first_not_of('0');
        if (first != std::string_view::npos) {
            written_exponent = {negative_exponent, std::string(exponent_digits.substr(first))};
        }
    }
    if (at != text.size()) {
        return std::nullopt;
    }
    const std::size_t first = number.digits.find_first_not_of('0');
    if (first == std::string::npos) {
        return ExactNumber{};
    }
    const std::size_t last = number.digits.find_last_not_of('0');
    // The fraction's digits and the zeros dropped at the end move the point: a shift no longer than
    // the text.
    const std::int64_t shift =
        static_cast<std::int64_t>(number.digits.size() - 1 - last) - static_cast<std::int64_t>(fraction_digits);
    number.exponent = decimal_sum(written_exponent, decimal_integer(shift));
    number.digits = number.digits.substr(first, last + 1 - first);
    return number;
}

// Hexadecimal digits, after an algorithm's name and a colon where one is given ("sha256:...").
bool is_hex_digest(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    const std::string_view digest = colon == std::string_view::npos ? text : text.substr(colon + 1);
    if (digest.empty()) {
        return false;
    }
    for (const char c : digest) {
        if (!is_hex(c)) {
            return false;
        }
    }
    if (colon == std::string_view::npos) {
        return true;
    }
    if (colon == 0) {
        return false;
    }
    for (const char c : text.substr(0, colon)) {
        if (!is_digit(c) && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '-' && c != '_') {
            return false;
        }
    }
    return true;
}

std::string string_text(std::string_view written) {
    std::string text;
    decode_json_string_into(written.substr(1, written.size() - 2), text);
    return text;
}

bool is_string(std::string_view written) {
    return written.starts_with('"');
}

bool is_number(std::string_view written) {
    return !written.empty() && (written[0] == '-' || is_digit(written[0]));
}

// A number's value, or that of a number a string holds.
std::optional<ExactNumber> number_meant(std::string_view written) {
    return is_string(written) ? exact_number(string_text(written)) : exact_number(written);
}

}  // namespace

bool same_json_meaning(std::string_view a, std::string_view b) {
    if (is_string(a) && is_string(b)) {
        const std::string first = string_text(a);
        const std::string second = string_text(b);
        return first == second ||
               (is_hex_digest(first) && is_hex_digest(second) && equals_ignoring_ascii_case(first, second));
    }
    if ((is_number(a) && (is_number(b) || is_string(b))) || (is_string(a) && is_number(b))) {
        const auto first = number_meant(a);
        const auto second = number_meant(b);
        return first && second && *first == *second;
    }
    return parse_outside_json(a) == parse_outside_json(b);
}

}  // namespace tolv
