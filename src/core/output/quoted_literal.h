// Texts shown as quoted literals, so that blanks, empty texts and invisible characters can be seen.
#pragma once

#include <string>
#include <string_view>

namespace tolv {

// `text` in double quotes: a double quote or backslash gets a backslash before it; line feed,
// carriage return and tab are written \n, \r and \t; other characters that do not print (controls,
// format characters, separators other than the blank, unassigned and private-use code points,
// combining marks) as \u{hex}; an undecodable byte as \u{fffd}.
std::string quote_text_literal(std::string_view text);

}  // namespace tolv
