/*
 * Shortens a text to one line, measuring it in characters after trimming.
 */
#include "core/output/preview.h"

#include <algorithm>

#include "core/output/unicode_text.h"

namespace tolv {

std::string one_line_truncate(std::string_view text, std::size_t limit) {
    std::string one_line(text);
    std::replace(one_line.begin(), one_line.end(), '\n', ' ');
    const std::string_view trimmed = trim_white_space(one_line);
    if (char_count(trimmed) <= limit) {
        return std::string(trimmed);
    }
    // The dots come on top of the kept characters: limit 5 turns "abcdefg" into "abcd...".
    return std::string(first_chars(trimmed, limit == 0 ? 0 : limit - 1)) + "...";
}

}  // namespace tolv
