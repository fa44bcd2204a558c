#pragma once

#include <iosfwd>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace tolv {

struct Streams;
using Json = nlohmann::ordered_json;

// Pretty JSON (two-space indent) and a line break on stdout.
//
// Strings are escaped for a terminal as well as for JSON: besides the quote and the backslash, C0,
// DEL and C1 (U+0000-U+001F, U+007F-U+009F) are written as escapes, so that text from the server
// cannot drive a terminal that shows the output; bytes that are not well-formed UTF-8 become U+FFFD.
// The value is walked with a stack of its own and written in pieces (long strings too): neither its
// depth nor its size is limited by the call stack or by a copy of the whole text. Levels past the 30th
// are indented as the 30th, so the text is never more than 64 times that of the compact value.
void print_json(const Streams& io, const Json& value);

// The same text without the final line break, onto any stream.
void write_pretty_json(std::ostream& out, const Json& value);

// JSON texts escaped as the program's JSON writer escapes: one text as a string
// literal, for formats whose strings share JSON's escapes, and any value on one line, for outputs of
// one JSON value per line.

// The quotes included; C0, DEL and C1 controls as escapes, bytes that are not UTF-8 as U+FFFD.
std::string json_string_literal(std::string_view text);

// The value without any blank or line break between its parts, strings escaped as above.
void write_compact_json(std::ostream& out, const Json& value);

}  // namespace tolv
