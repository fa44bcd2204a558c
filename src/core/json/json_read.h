// Lenient reading of the server's JSON by key: a key of the wrong type counts as missing, so callers
// fall back to their own defaults instead of failing on an odd reply.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/output/json_output.h"

namespace tolv {

// The member `key` of `value`, or null when `value` is not an object or has no such member.
const Json* json_member(const Json& value, std::string_view key);

// The member's text when it is a JSON string (used as sent, not trimmed).
std::optional<std::string_view> json_member_text(const Json& value, std::string_view key);
// The same text copied, for a record that outlives the reply.
std::optional<std::string> json_member_string(const Json& value, std::string_view key);
// The member's value when it is a JSON boolean (not 1, not "true").
std::optional<bool> json_member_bool(const Json& value, std::string_view key);
// Whether the member is the JSON boolean true (not 1, not "true").
bool json_member_true(const Json& value, std::string_view key);
// The member's string, or the empty text in every other case.
std::string json_str_or_empty(const Json& value, std::string_view key);
// The member's text when it is a non-empty string, else `fallback`.
std::string text_or_default(const Json& object, std::string_view key, std::string_view fallback);


// A JSON integer that fits a signed 64-bit integer; 2.0, 1e2, "3" and larger integers are not one.
std::optional<std::int64_t> json_as_i64(const Json& value);
std::optional<std::int64_t> json_member_i64(const Json& value, std::string_view key);
// A JSON integer of 0 or more that fits 64 bits unsigned; negative, 2.5, 3.0 and "3" are not one.
std::optional<std::uint64_t> json_member_u64(const Json& value, std::string_view key);
// Any JSON number as a 64-bit float (integers converted).
std::optional<double> json_member_f64(const Json& value, std::string_view key);

// The elements of `value` when it is an array; none otherwise.
std::span<const Json> json_array_elements(const Json& value);
// The elements of the member `key` when it is an array; none when it is missing or of another type.
std::span<const Json> json_optional_array(const Json& value, std::string_view key);

}  // namespace tolv
