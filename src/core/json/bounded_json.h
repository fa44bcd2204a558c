// The one reader of JSON text from outside the program: server replies, config.json, other
// applications' session files, stdin and files named on the command line. Nesting is bounded, so a
// hostile text can neither recurse the parser nor the copies and printers that come after it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/error.h"
#include "core/output/json_output.h"

namespace tolv {

// Arrays and objects nested deeper than this are refused.
inline constexpr std::size_t kMaxJsonDepth = 512;

// One JSON value from `text` (white space around it allowed). Throws `Error` with a one-line reason:
// the parser's message, or "JSON nested deeper than 512 levels" as soon as the 513th level opens.
//
// Objects keep their members in order; a key given twice keeps its first place and its last value.
// Building costs time linear in the text whatever its shape (no member is copied when an object
// grows, no key is searched for linearly), and never more memory than the value itself.
Json parse_outside_json(std::string_view text);

// The same, none instead of an error.
std::optional<Json> try_parse_outside_json(std::string_view text);

// The same, and into `root_members` (an array) the root object's members as they were written:
// `[key, value]` pairs in order, a key given twice included each time. Left empty unless the root is
// an object. For readers that must tell a repeated key from a single one.
Json parse_outside_json(std::string_view text, Json& root_members);

}  // namespace tolv
