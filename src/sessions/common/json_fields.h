// Pickers that take a field out of another application's JSON by a list of candidate keys, and the
// flattening of nested content into plain text. A key holding a value of the wrong kind is passed
// over, never an error.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json_read.h"
#include "core/output/json_output.h"

namespace tolv::sessions {

struct SessionIo;

using KeyList = std::initializer_list<std::string_view>;

// The member under `key` is core/json/json_read.h's json_member (none when it is missing or `object`
// is no object); these read other applications' records the same way.

// The member under `key` when it is a string, pointed at where it stands in `object` (not copied);
// none when it is missing, null, of another kind, or `object` is no object.
const std::string* json_member_string_in_place(const Json& object, std::string_view key);
// A copy of the member under `key`, else null.
Json json_member_or_null(const Json& object, std::string_view key);

// The trimmed text of the first key whose member is a string that is not blank; none when no key
// qualifies or `value` is no object.
std::optional<std::string> first_string_field(const Json& value, KeyList keys);

// The first key whose member is a non-negative JSON integer, or a text that is trimmed one or more
// decimal digits after at most one "+", fitting 64 bits.
std::optional<std::uint64_t> first_integer_field(const Json& value, KeyList keys);

// A string trimmed; an array's non-empty element texts joined with "\n"; an object's first non-empty
// text of "text", "content", "message"; anything else empty.
std::string json_value_text(const Json& value);
// The same, a string's text taken over rather than copied.
std::string json_value_text(Json&& value);

// The member "full" of an object when it is a string, else the value itself when it is a string.
std::optional<std::string> rendered_output_text(const Json& value);

std::string trim_owned_string(std::string text);

// The value's JSON text without white space (key order kept; bytes that are no UTF-8 as U+FFFD).
std::string compact_json_text(const Json& value);

// "Antigravity Session " and the first 8 characters of the identifier.
std::string antigravity_session_title(std::string_view session_id);

// The top-level object of a JSON file, keys in file order; an empty object when the file is missing,
// unreadable, larger than the cap (told, see line_reader.h), not UTF-8, not one JSON value, or not an
// object.
Json read_json_object_file(const SessionIo& io, const std::string& path);

}  // namespace tolv::sessions
