// Small text helpers of the parser: UTF-8 checks and the forms in which arguments are shown.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolv::cli {

bool valid_utf8(std::string_view text);
// The text with every invalid UTF-8 sequence replaced by U+FFFD, for messages.
std::string lossy_utf8(std::string_view text);
// The code points of a text, decoded leniently (an invalid byte stands for itself as U+FFFD).
std::vector<char32_t> code_points(std::string_view text);
// Width in characters, for help columns.
std::size_t char_count(std::string_view text);
std::string ascii_upper(std::string_view text);
// "a, b, c"
std::string join(const std::vector<std::string>& items, std::string_view separator);

}  // namespace tolv::cli
