/*
 * Turns JSON into typed record fields, or throws an `Error` that says what was found and what was
 * expected. A document comes from a parsed value or from text; the field readers then take one
 * value each, check its JSON type before getting it, and hand a mismatch to the fail functions.
 * Those build their text through `describe_unexpected`, so the `RecordValues` passed to a reader
 * decides whether the value itself appears in the message.
 */
#include "core/json/record_reader.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/json/bounded_json.h"
#include "core/output/quoted_literal.h"

namespace tolv {
namespace {

// The shortest digits that read back as `value`, written without an exponent, with ".0" added to
// a whole number.
std::string format_float(double value) {
    // to_chars without a precision gives the shortest digits that read back exactly, in the form
    // "1.5e+03". The sign, digits and exponent are taken apart here and joined again without the
    // exponent: 1500 becomes digits "15" and exponent 3, hence "1500.0".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string scientific(buffer, result.ptr);
    std::string sign;
    if (!scientific.empty() && scientific[0] == '-') {
        sign = "-";
        scientific.erase(0, 1);
    }
    const auto e = scientific.find('e');
    // Infinity and NaN have no exponent and are returned as to_chars wrote them.
    if (e == std::string::npos) {
        return sign + scientific;
    }
    std::string digits = scientific.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int exponent = std::stoi(scientific.substr(e + 1));
    // The decimal point stands after `point` digits.
    const long point = 1L + exponent;
    std::string text;
    // Three places for the point: before all digits (1.5e-04: point -3, three zeros, "0.00015"),
    // after all of them (1e+02: point 3, two zeros added, "100.0"), or among them (1.25e+01: point
    // 2, "12.5").
    if (point <= 0) {
        text = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        text = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
    } else {
        text = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    }
    return sign + text;
}

[[noreturn]] void fail_invalid_value(const Json& value, std::string_view expected, RecordValues values) {
    throw Error("invalid value: " + describe_unexpected(value, values) + ", expected " + std::string(expected));
}

// An integer field of at most `max`: a JSON integer in range; out of range is an invalid value,
// anything else an invalid type.
std::uint64_t read_unsigned(const Json& value, std::uint64_t max, std::string_view expected,
                            RecordValues values = RecordValues::Shown) {
    // The unsigned test comes first because is_number_integer is true for unsigned values too; a
    // value above the int64 range must not be read as signed.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > max) {
            fail_invalid_value(value, expected, values);
        }
        return number;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        // The sign is tested before the cast, which would turn -1 into the largest uint64.
        if (number < 0 || static_cast<std::uint64_t>(number) > max) {
            fail_invalid_value(value, expected, values);
        }
        return static_cast<std::uint64_t>(number);
    }
    // Floats end here even when whole, so 1.0 is an invalid type, not an invalid value. No return
    // follows because the call never comes back.
    fail_invalid_type(value, expected, values);
}

Json members_of(const Json& value) {
    Json members = Json::array();
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            members.push_back(Json::array({key, member}));
        }
    }
    return members;
}

}  // namespace

RecordDocument record_document_from_value(const Json& value) {
    return RecordDocument{value, members_of(value)};
}

RecordDocument parse_record_document(std::string_view text) {
    Json members;
    Json value;
    try {
        value = parse_outside_json(text, members);
    } catch (const Error& error) {
        // The parser's own message without the library's "[json.exception...] " tag.
        std::string message = error.root_cause();
        // "[json.exception.parse_error.101] parse error ..." becomes "parse error ..."; a message
        // without the tag is left whole.
        if (const auto end = message.find("] "); message.starts_with("[json.exception") && end != std::string::npos) {
            message.erase(0, end + 2);
        }
        throw Error(message);
    }
    return RecordDocument{std::move(value), std::move(members)};
}

std::string describe_unexpected(const Json& value, RecordValues values) {
    // Only strings and numbers are cut down to their kind; the rest falls through to the switch,
    // where a boolean still shows its value. Floats are tested before is_number, which covers them
    // as well.
    if (values == RecordValues::Withheld) {
        if (value.is_string()) {
            return "string";
        }
        if (value.is_number_float()) {
            return "floating point";
        }
        if (value.is_number()) {
            return "integer";
        }
    }
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Json::value_t::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case Json::value_t::number_unsigned:
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case Json::value_t::number_float:
            return "floating point `" + format_float(value.get<double>()) + "`";
        case Json::value_t::string:
            return "string " + quote_text_literal(value.get_ref<const std::string&>());
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "byte array";
    }
}

void fail_invalid_type(const Json& value, std::string_view expected, RecordValues values) {
    throw Error("invalid type: " + describe_unexpected(value, values) + ", expected " + std::string(expected));
}

void fail_invalid_length(std::size_t length, std::string_view expected) {
    throw Error("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

void fail_missing_field(std::string_view field) {
    throw Error("missing field `" + std::string(field) + "`");
}

void fail_duplicate_field(std::string_view field) {
    throw Error("duplicate field `" + std::string(field) + "`");
}

std::string read_string_field(const Json& value, RecordValues values) {
    // Checked first so that a mismatch fails with this reader's message rather than the JSON
    // library's own exception.
    if (!value.is_string()) {
        fail_invalid_type(value, "a string", values);
    }
    return value.get<std::string>();
}

std::optional<std::string> read_optional_string_field(const Json& value, RecordValues values) {
    if (value.is_null()) {
        return std::nullopt;
    }
    return read_string_field(value, values);
}

bool read_bool_field(const Json& value) {
    if (!value.is_boolean()) {
        fail_invalid_type(value, "a boolean");
    }
    return value.get<bool>();
}

std::uint32_t read_u32_field(const Json& value) {
    // The cast loses nothing, since larger numbers have already failed: 4294967296 is an invalid
    // value.
    return static_cast<std::uint32_t>(read_unsigned(value, std::numeric_limits<std::uint32_t>::max(), "u32"));
}

std::uint64_t read_u64_field(const Json& value, RecordValues values) {
    // With the type's own maximum as the limit, only negative integers can be out of range.
    return read_unsigned(value, std::numeric_limits<std::uint64_t>::max(), "u64", values);
}

}  // namespace tolv
