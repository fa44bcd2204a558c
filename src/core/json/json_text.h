// Any JSON value as one line of text, for messages and table cells.
#pragma once

#include <string>

#include "core/output/json_output.h"

namespace tolv {

// The compact JSON text of any value, a string with its quotes ("\"a\"", "[1,2]").
std::string compact_json_text(const Json& value);
// A JSON string as its own characters (no quotes, no escapes); any other value as its compact JSON
// text ("null", "true", "0.5", "[1,\"a\"]").
std::string json_value_to_text(const Json& value);

}  // namespace tolv
