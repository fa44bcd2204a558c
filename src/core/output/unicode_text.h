// Character-level text operations on UTF-8: decoding, Unicode white space, trimming and counting
// characters (Unicode scalar values, not bytes).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolv {

// One step of decoding: the scalar value at a position and the bytes it takes. A byte that does not
// begin a well-formed sequence decodes as U+FFFD taking one byte, with `valid` false.
struct Utf8Step {
    char32_t code = 0;
    std::size_t length = 1;
    bool valid = true;
};

inline constexpr char32_t kReplacementChar = 0xFFFD;
inline constexpr std::string_view kReplacementText = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

Utf8Step decode_utf8_at(std::string_view text, std::size_t pos);
// The length of the well-formed sequence at `pos`, or 0 with `skip` set to the bytes of the maximal
// ill-formed part there, which one U+FFFD replaces (the Unicode practice for lossy decoding).
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos, std::size_t& skip);
bool is_valid_utf8(std::string_view text);
// The text with every byte that begins no well-formed sequence replaced by U+FFFD, one a byte as
// decode_utf8_at steps (http::decode_utf8_lossy replaces a maximal ill-formed part once instead).
std::string lossy_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t code);
// How many bytes of `text` a piece of at most `limit` (> 0) bytes cut off its front takes: the whole
// text when it is no longer, else up to the last first byte of a character within `limit`, or `limit`
// bytes when none of them is one (stray continuation bytes). A long text handed on in such pieces
// keeps each character whole.
std::size_t piece_cut(std::string_view text, std::size_t limit);

// The Unicode White_Space property.
bool is_unicode_white_space(char32_t code);
// `text` without Unicode white space at both ends / at its start.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_start_white_space(std::string_view text);
// Empty after trimming.
bool is_blank(std::string_view text);
// The text trimmed; none when it is missing or blank.
std::optional<std::string> trimmed_nonblank(std::optional<std::string_view> text);
// The pieces of `text` between runs of Unicode white space; no empty pieces.
std::vector<std::string_view> split_white_space(std::string_view text);

// Number of characters; an undecodable byte counts as one.
std::size_t char_count(std::string_view text);
// The first `n` characters of `text` (all of it when shorter).
std::string_view first_chars(std::string_view text, std::size_t n);
// How many bytes from the start `a` and `b` have alike (at most the shorter's size). The two may
// overlap: a text against itself some bytes further on is how far a repetition runs.
std::size_t common_prefix_size(std::string_view a, std::string_view b);

// Full Unicode upper-casing: the simple mappings, plus the unconditional ones that give several
// characters ("ß" becomes "SS", "ﬁ" becomes "FI"). Bytes that are not UTF-8 stay as they are.
std::string to_upper_full(std::string_view text);

// One-line previews of longer texts for tables and lists.

// Line feeds become blanks (carriage returns stay), the text is trimmed of Unicode white space, and
// a text of more than `limit` characters becomes its first `limit` - 1 characters followed by "..."
// (just "..." for the limit 0). Characters are Unicode scalar values, not bytes or columns.
std::string one_line_truncate(std::string_view text, std::size_t limit);

}  // namespace tolv
