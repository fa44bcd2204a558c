// White space as Unicode defines it (the White_Space property), for trimming settings and names typed
// by people: a no-break space or an ideographic space counts as much as a blank.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolv {

// Whether the code point has the Unicode White_Space property.
bool is_unicode_white_space(char32_t code_point);

// `text` without white space at either end. Bytes that are not valid UTF-8 are never trimmed.
std::string_view trim_unicode_white_space(std::string_view text);

// The pieces of `text` between runs of white space, empty pieces left out.
std::vector<std::string_view> split_unicode_white_space(std::string_view text);

}  // namespace tolv
