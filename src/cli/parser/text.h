// Small text helpers of the parser: the forms in which arguments are shown. Decoding UTF-8, and the
// lossy form of an argument in messages (lossy_utf8), are core/output/unicode_text.h's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolv::cli {

// The code points of a text, decoded leniently (an invalid byte stands for itself as U+FFFD).
std::vector<char32_t> code_points(std::string_view text);
// Width in characters, for help columns: every byte but a continuation byte counts.
std::size_t char_count(std::string_view text);
std::string ascii_upper(std::string_view text);
// "a, b, c"
std::string join(const std::vector<std::string>& items, std::string_view separator);

}  // namespace tolv::cli
