// Building blocks of the typed record readers. Their failures are `Error`s whose texts are the
// reader's standard messages ("invalid type: null, expected a string", "missing field `x`",
// "duplicate field `x`", "invalid length 1, expected ...", "invalid value: integer `-1`, expected
// u64"), which callers wrap in their own context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json_box.h"
#include "core/output/json_output.h"

namespace tolv {

// A document as a record reader meets it. For an object, `members` is a JSON array of [key, value]
// pairs in the order sent, a repeated key included (the parsed `value` keeps only one of them);
// for anything else it is an empty array.
struct RecordDocument {
    JsonBox value;
    JsonBox members;
};

// From a value already parsed (an object cannot show repeated keys any more).
RecordDocument record_document_from_value(const Json& value);
// From JSON text, keeping repeated keys of the top-level object. Malformed text fails.
RecordDocument parse_record_document(std::string_view text);

// Whether the reader's messages show a value it did not expect. A record that carries a secret (a
// token) names such a value by its kind alone: string, integer, floating point.
enum class RecordValues : std::uint8_t { Shown, Withheld };

// How the reader names a value it did not expect: null, boolean `true`, integer `5`,
// floating point `1.5`, string "x", sequence, map (withheld: string, integer, floating point).
std::string describe_unexpected(const Json& value, RecordValues values = RecordValues::Shown);

[[noreturn]] void fail_invalid_type(const Json& value, std::string_view expected,
                                    RecordValues values = RecordValues::Shown);
[[noreturn]] void fail_invalid_length(std::size_t length, std::string_view expected);
[[noreturn]] void fail_missing_field(std::string_view field);
[[noreturn]] void fail_duplicate_field(std::string_view field);

// Field readers: exactly the JSON types their names say.
std::string read_string_field(const Json& value, RecordValues values = RecordValues::Shown);
// null reads as absent
std::optional<std::string> read_optional_string_field(const Json& value, RecordValues values = RecordValues::Shown);
bool read_bool_field(const Json& value);
std::uint32_t read_u32_field(const Json& value);
std::uint64_t read_u64_field(const Json& value, RecordValues values = RecordValues::Shown);

}  // namespace tolv
