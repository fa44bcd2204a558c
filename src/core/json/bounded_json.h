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

// Whether `text` keeps its arrays and objects within `kMaxJsonDepth` levels (strings are skipped, so
// brackets inside them do not count). Linear, no allocation: a check for readers that must hand the
// text to a parser of their own.
bool json_depth_within_bound(std::string_view text);

}  // namespace tolv
