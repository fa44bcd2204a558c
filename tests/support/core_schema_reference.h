// The core schema's null, boolean and number forms of a plain YAML scalar written as one pattern: the
// reference the one-pass classification is compared with. Only for short texts: the matcher recurses
// once a character, and a long number overflows the stack.
#pragma once

#include <regex>
#include <string>

namespace tolv::test {

inline bool reference_plain_scalar_is_string(const std::string& value) {
    static const std::regex not_string(
        R"(|~|null|Null|NULL|true|True|TRUE|false|False|FALSE|[-+]?[0-9]+|0o[0-7]+|0x[0-9a-fA-F]+|)"
        R"([-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?|[-+]?\.(inf|Inf|INF)|\.nan|\.NaN|\.NAN)");
    return !std::regex_match(value, not_string);
}

}  // namespace tolv::test
