/*
 * Finds white space in UTF-8 text by decoding one code point at a time. Trimming and splitting
 * return views into the caller's buffer, not copies, so that buffer must outlive them. Trimming
 * walks forward with white_space_at and backward with white_space_before, while splitting only
 * walks forward. Both helpers answer with a length in bytes, where 0 means no white space at that
 * place and ends or skips the step.
 */
#include "core/config/whitespace.h"

#include <cstdint>

namespace tolv {
namespace {

// Decodes one well-formed UTF-8 sequence at `pos`; returns its length, or 0 when the bytes there are not
// a well-formed sequence.
std::size_t decode_at(std::string_view text, std::size_t pos, char32_t& code_point) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    std::uint32_t value = 0;
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is refused here, before the loop below could
    // read past it.
    if (pos + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[pos + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: E3 80 80 gives 0x3, then 0xC0, then 0x3000, the
        // ideographic space.
        value = (value << 6) | (next & 0x3F);
    }
    code_point = value;
    return length;
}

// Length of the white-space code point ending at `end` (exclusive), or 0.
std::size_t white_space_before(std::string_view text, std::size_t end) {
    for (std::size_t length = 1; length <= 4 && length <= end; ++length) {
        const auto byte = static_cast<unsigned char>(text[end - length]);
        // A continuation byte cannot start a sequence, so the search for the lead byte goes one
        // further back, four bytes at most.
        if ((byte & 0xC0) == 0x80) {
            continue;
        }
        char32_t code_point = 0;
        // The sequence must end exactly at `end`: for the bytes 20 80 the blank decodes to length
        // 1, not 2, so the stray 80 stops the trimming.
        if (decode_at(text, end - length, code_point) == length && is_unicode_white_space(code_point)) {
            return length;
        }
        return 0;
    }
    return 0;
}

std::size_t white_space_at(std::string_view text, std::size_t pos) {
    char32_t code_point = 0;
    const std::size_t length = decode_at(text, pos, code_point);
    return length != 0 && is_unicode_white_space(code_point) ? length : 0;
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t length = white_space_at(text, begin);
        if (length == 0) {
            break;
        }
        begin += length;
    }
    std::size_t end = text.size();
    // Text that is all white space has `begin` at its end already, so this loop is skipped and the
    // result is empty.
    while (end > begin) {
        const std::size_t length = white_space_before(text, end);
        if (length == 0) {
            break;
        }
        end -= length;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_unicode_white_space(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t pos = 0;
    std::size_t piece_start = 0;
    while (pos < text.size()) {
        const std::size_t length = white_space_at(text, pos);
        if (length == 0) {
            // One byte at a time is enough inside a character: its continuation bytes decode to
            // length 0 and stay in the piece.
            ++pos;
            continue;
        }
        // In a run of white space `pos` still equals `piece_start` after the first one, so "a  b"
        // gives two pieces and no empty one.
        if (pos > piece_start) {
            pieces.push_back(text.substr(piece_start, pos - piece_start));
        }
        pos += length;
        piece_start = pos;
    }
    if (pos > piece_start) {
        pieces.push_back(text.substr(piece_start, pos - piece_start));
    }
    return pieces;
}

}  // namespace tolv
