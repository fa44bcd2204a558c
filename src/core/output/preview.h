// One-line previews of longer texts for tables and lists.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolv {

// Line feeds become blanks (carriage returns stay), the text is trimmed of Unicode white space, and
// a text of more than `limit` characters becomes its first `limit` - 1 characters followed by "..."
// (just "..." for the limit 0). Characters are Unicode scalar values, not bytes or columns.
std::string one_line_truncate(std::string_view text, std::size_t limit);

}  // namespace tolv
