/*
 * Turns argument text into typed values, or into an error kind with its message. An occurrence is
 * split at the argument's delimiter, and each piece is sent by the argument's kind to the integer,
 * float, choice or plain text conversion. Integers go through one digit reader, which
 * `read_u8_text` shares, while floats are checked against a strict syntax before the C library
 * converts them. Failures are returned as `ValueError`, and a piece adds to `out` only when it
 * converts. Pieces appended before a later one fails stay in `out`, so a caller that gets an error
 * should not use it.
 */
#include "cli/parser/values.h"

#include <locale.h>

#include <clocale>
#include <cstdlib>
#include <limits>

#include "cli/parser/render.h"
#include "cli/parser/text.h"
#include "core/output/ascii_case.h"
#include "core/output/unicode_text.h"

namespace tolv::cli {
namespace {

enum class IntProblem { Empty, InvalidDigit, TooLarge, TooSmall };

const char* reason_of(IntProblem problem) {
    switch (problem) {
        case IntProblem::Empty:
            return "cannot parse integer from empty string";
        case IntProblem::InvalidDigit:
            return "invalid digit found in string";
        case IntProblem::TooLarge:
            return "number too large to fit in target type";
        case IntProblem::TooSmall:
            return "number too small to fit in target type";
    }
    return "";
}

// Reads digits left to right and reports the first problem met, so "99999999999999999999x" is too
// large rather than an invalid digit.
template <class Int>
std::variant<Int, IntProblem> read_integer(std::string_view text, bool sign_allowed) {
    if (text.empty()) {
        return IntProblem::Empty;
    }
    bool negative = false;
    std::string_view digits = text;
    // When a minus is not allowed it stays in `digits`, so "-5" read as unsigned is reported as an
    // invalid digit.
    if (text[0] == '+' || (sign_allowed && text[0] == '-')) {
        // A lone sign counts as an invalid digit, not as an empty string.
        if (text.size() == 1) {
            return IntProblem::InvalidDigit;
        }
        negative = text[0] == '-';
        digits.remove_prefix(1);
    }
    Int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return IntProblem::InvalidDigit;
        }
        const Int digit = static_cast<Int>(c - '0');
        // Negative numbers are built downwards from zero, because the smallest value of a signed
        // type has no positive counterpart to negate.
        if (negative) {
            // Tested before the multiplication, which could overflow. For 64 bits the smallest
            // value ends in 5808: with -922337203685477580 read so far, a final 8 still fits and a
            // final 9 does not.
            if (value < (std::numeric_limits<Int>::min() + digit) / 10) {
                return IntProblem::TooSmall;
            }
            value = value * 10 - digit;
        } else {
            // For 8 bits with 25 read so far, a next digit 5 gives the limit (255 - 5) / 10 = 25
            // and passes as 255. A 6 gives 249 / 10 = 24, and 25 exceeds it.
            if (value > (std::numeric_limits<Int>::max() - digit) / 10) {
                return IntProblem::TooLarge;
            }
            value = value * 10 + digit;
        }
    }
    return value;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Sign, digits with an optional point (not both sides empty), optional exponent with digits; or
// inf, infinity, nan in any letter case. Nothing else: no blanks, no hexadecimal forms.
bool float_syntax_ok(std::string_view text) {
    // `strtod_l` alone would skip leading blanks, accept "0x10" and stop quietly at the first
    // character it cannot use. The whole text is therefore checked here, and `to_double` need not
    // ask where reading ended.
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        ++pos;
    }
    const std::string_view rest = text.substr(pos);
    // Compared after the sign is skipped, so "-inf" and "+NaN" pass as well.
    if (equals_ignoring_ascii_case(rest, "inf") || equals_ignoring_ascii_case(rest, "infinity") ||
        equals_ignoring_ascii_case(rest, "nan")) {
        return true;
    }
    std::size_t integer_digits = 0;
    while (pos < text.size() && is_digit(text[pos])) {
        ++pos;
        ++integer_digits;
    }
    std::size_t fraction_digits = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && is_digit(text[pos])) {
            ++pos;
            ++fraction_digits;
        }
    }
    // "5." and ".5" have digits on one side and pass; ".", "+" and "e5" have none and stop here.
    if (integer_digits + fraction_digits == 0) {
        return false;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            ++pos;
        }
        std::size_t exponent_digits = 0;
        while (pos < text.size() && is_digit(text[pos])) {
            ++pos;
            ++exponent_digits;
        }
        // Refuses "1e" and "1e+", from which the C library would read 1 and leave the rest.
        if (exponent_digits == 0) {
            return false;
        }
    }
    // Leftover characters fail the text: in "1.2.3" reading stops at the second point, position 3
    // of 5.
    return pos == text.size();
}

// Conversion in the C locale whatever the process locale is; overflow gives infinity.
locale_t c_locale() {
    // Made on the first call and kept for the rest of the run. In a process locale with a decimal
    // comma, plain `strtod` would stop at the point of "1.5".
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

double to_double(const std::string& text, bool single) {
    // Single precision is parsed as float and then widened, so the value has float's rounding and
    // range: "1e39" becomes infinity here but stays finite as a double.
    if (single) {
        return static_cast<double>(strtof_l(text.c_str(), nullptr, c_locale()));
    }
    return strtod_l(text.c_str(), nullptr, c_locale());
}

std::string invalid_value(const Arg::Data& arg, std::string_view text, std::string_view reason) {
    return "invalid value '" + lossy_utf8(text) + "' for '" + render_arg_data(arg) + "': " + std::string(reason);
}

std::string possible_values_line(const Arg::Data& arg) {
    return "\n  [possible values: " + join(arg.choices, ", ") + "]";
}

ValueError invalid_utf8() {
    return {ErrorKind::InvalidUtf8, "invalid UTF-8 was detected in one or more arguments"};
}

// Signed and narrow unsigned kinds are all read as 64-bit signed and then held to their bounds. So
// "300" for a `U8` gives "300 is not in 0..=255", and only text beyond 64 bits is called too large
// or too small. The value is stored as `std::int64_t` whatever the kind.
std::optional<ValueError> convert_integer(const Arg::Data& arg, std::string_view text, std::vector<Value>& out) {
    auto read = read_integer<std::int64_t>(text, true);
    if (auto* problem = std::get_if<IntProblem>(&read)) {
        return ValueError{ErrorKind::ValueValidation, invalid_value(arg, text, reason_of(*problem))};
    }
    const std::int64_t number = std::get<std::int64_t>(read);
    std::int64_t low = std::numeric_limits<std::int64_t>::min();
    std::int64_t high = std::numeric_limits<std::int64_t>::max();
    // A declared range takes the place of the kind's own bounds; the two are not combined. Both
    // ends are inclusive.
    if (arg.has_range) {
        low = arg.low;
        high = arg.high;
    } else if (arg.kind == ValueKind::U8) {
        low = 0;
        high = std::numeric_limits<std::uint8_t>::max();
    } else if (arg.kind == ValueKind::U16) {
        low = 0;
        high = std::numeric_limits<std::uint16_t>::max();
    } else if (arg.kind == ValueKind::U32) {
        low = 0;
        high = std::numeric_limits<std::uint32_t>::max();
    }
    if (number < low || number > high) {
        const std::string reason =
            std::to_string(number) + " is not in " + std::to_string(low) + "..=" + std::to_string(high);
        return ValueError{ErrorKind::ValueValidation, invalid_value(arg, text, reason)};
    }
    out.emplace_back(number);
    return std::nullopt;
}

// Has its own path because values above the signed 64-bit maximum would not fit through
// `convert_integer`.
std::optional<ValueError> convert_u64(const Arg::Data& arg, std::string_view text, std::vector<Value>& out) {
    auto read = read_integer<std::uint64_t>(text, false);
    if (auto* problem = std::get_if<IntProblem>(&read)) {
        return ValueError{ErrorKind::ValueValidation, invalid_value(arg, text, reason_of(*problem))};
    }
    out.emplace_back(std::get<std::uint64_t>(read));
    return std::nullopt;
}

std::optional<ValueError> convert_float(const Arg::Data& arg, std::string_view text, std::vector<Value>& out) {
    // Tested ahead of the syntax check, which would also refuse an empty text but with the less
    // exact message.
    if (text.empty()) {
        return ValueError{ErrorKind::ValueValidation, invalid_value(arg, text, "cannot parse float from empty string")};
    }
    if (!float_syntax_ok(text)) {
        return ValueError{ErrorKind::ValueValidation, invalid_value(arg, text, "invalid float literal")};
    }
    out.emplace_back(to_double(std::string(text), arg.kind == ValueKind::F32));
    return std::nullopt;
}

// The names are passed in rather than taken from `arg`, so that `Bool` can use the same matching
// and messages with its own two. The comparison is exact, letter case included.
std::optional<ValueError> convert_choice(const Arg::Data& arg, const std::vector<std::string>& names,
                                         std::string_view text, std::vector<Value>& out) {
    for (const auto& name : names) {
        if (name == text) {
            out.emplace_back(name);
            return std::nullopt;
        }
    }
    // Comes after the search, so an empty text still matches if the empty string is one of the
    // names.
    if (text.empty()) {
        return ValueError{ErrorKind::InvalidValue, missing_value_message(arg)};
    }
    const std::string shown = lossy_utf8(text);
    std::string message = "invalid value '" + shown + "' for '" + render_arg_data(arg) +
                          "'\n  [possible values: " + join(names, ", ") + "]";
    if (auto suggestion = did_you_mean(shown, names)) {
        message += "\n\n  tip: a similar value exists: '" + *suggestion + "'";
    }
    return ValueError{ErrorKind::InvalidValue, std::move(message)};
}

std::optional<ValueError> convert_piece(const Arg::Data& arg, std::string_view text, std::vector<Value>& out) {
    if (arg.kind == ValueKind::Choice && arg.value_set) {
        // A value set shows the typed text even when it is not valid UTF-8 (lossily).
        return convert_choice(arg, arg.choices, text, out);
    }
    if (!is_valid_utf8(text)) {
        return invalid_utf8();
    }
    switch (arg.kind) {
        case ValueKind::Text:
            out.emplace_back(std::string(text));
            return std::nullopt;
        case ValueKind::Bool: {
            static const std::vector<std::string> names{"true", "false"};
            // `convert_choice` appends the matched name as text. It goes into this throwaway list,
            // and `out` gets a real bool instead.
            std::vector<Value> chosen;
            if (auto error = convert_choice(arg, names, text, chosen)) {
                return error;
            }
            out.emplace_back(text == "true");
            return std::nullopt;
        }
        case ValueKind::U8:
        case ValueKind::U16:
        case ValueKind::U32:
        case ValueKind::I64:
            return convert_integer(arg, text, out);
        case ValueKind::U64:
            return convert_u64(arg, text, out);
        case ValueKind::F32:
        case ValueKind::F64:
            return convert_float(arg, text, out);
        case ValueKind::Choice:
            return convert_choice(arg, arg.choices, text, out);
    }
    return std::nullopt;
}

}  // namespace

std::string missing_value_message(const Arg::Data& arg) {
    std::string message = "a value is required for '" + render_arg_data(arg) + "' but none was supplied";
    // An empty `Bool` value also ends up here through `convert_choice`, but its kind is not
    // `Choice`, so no list of values follows.
    if (arg.kind == ValueKind::Choice) {
        message += possible_values_line(arg);
    }
    return message;
}

// Reads straight into 8 bits, so "256" is "too large" here, unlike a `U8` option, which names its
// range. The reason views a string literal and stays valid after the call.
std::variant<std::uint8_t, std::string_view> read_u8_text(std::string_view text) {
    auto read = read_integer<std::uint8_t>(text, false);
    if (auto* problem = std::get_if<IntProblem>(&read)) {
        return std::string_view(reason_of(*problem));
    }
    return std::get<std::uint8_t>(read);
}

std::optional<ValueError> convert_occurrence(const Arg::Data& arg, std::string_view text, std::vector<Value>& out) {
    // Zero means no splitting, and an empty text is then judged by its kind: `Text` accepts it.
    if (arg.delimiter == 0) {
        return convert_piece(arg, text, out);
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(arg.delimiter, start);
        const std::string_view piece = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        // With a delimiter, empty pieces are refused, so with "," the texts "", ",a", "a,,b" and
        // "a," all fail.
        if (piece.empty()) {
            return ValueError{ErrorKind::InvalidValue, missing_value_message(arg)};
        }
        if (auto error = convert_piece(arg, piece, out)) {
            return error;
        }
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        // May equal the text's size after a trailing delimiter. `substr` allows that and yields
        // the empty piece refused above.
        start = end + 1;
    }
}

}  // namespace tolv::cli
