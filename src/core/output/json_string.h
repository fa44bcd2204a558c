// JSON texts escaped as the program's JSON writer escapes (json_output.h): one text as a string
// literal, for formats whose strings share JSON's escapes, and any value on one line, for outputs of
// one JSON value per line.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "core/output/json_output.h"

namespace tolv {

// The quotes included; C0, DEL and C1 controls as escapes, bytes that are not UTF-8 as U+FFFD.
std::string json_string_literal(std::string_view text);

// The value without any blank or line break between its parts, strings escaped as above.
void write_compact_json(std::ostream& out, const Json& value);

}  // namespace tolv
