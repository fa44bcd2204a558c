// One text as a JSON string literal, escaped as the program's JSON writer escapes (json_output.h):
// for texts that are pasted into other formats whose strings share JSON's escapes.
#pragma once

#include <string>
#include <string_view>

namespace tolv {

// The quotes included; C0, DEL and C1 controls as escapes, bytes that are not UTF-8 as U+FFFD.
std::string json_string_literal(std::string_view text);

}  // namespace tolv
