// Character-level operations on UTF-8 text (unicode_text.h) and the one-line previews built on
// them (preview.h).
#include "core/output/unicode_text.h"
#include "core/output/preview.h"

#include <algorithm>
#include <utf8proc.h>

namespace tolv {

Utf8Step decode_utf8_at(std::string_view text, std::size_t pos) {
    utf8proc_int32_t code = 0;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos);
    const auto taken = utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(text.size() - pos), &code);
    if (taken <= 0 || code < 0) {
        return Utf8Step{kReplacementChar, 1, false};
    }
    return Utf8Step{static_cast<char32_t>(code), static_cast<std::size_t>(taken), true};
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const auto step = decode_utf8_at(text, pos);
        if (!step.valid) {
            return false;
        }
        pos += step.length;
    }
    return true;
}

void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool is_unicode_white_space(char32_t code) {
    switch (code) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return code >= 0x2000 && code <= 0x200A;
    }
}

namespace {

// Byte offset where the white space at the end of `text` begins.
std::size_t trailing_white_space_start(std::string_view text) {
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto step = decode_utf8_at(text, pos);
        pos += step.length;
        if (!step.valid || !is_unicode_white_space(step.code)) {
            end = pos;
        }
    }
    return end;
}

}  // namespace

std::string_view trim_start_white_space(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const auto step = decode_utf8_at(text, start);
        if (!step.valid || !is_unicode_white_space(step.code)) {
            break;
        }
        start += step.length;
    }
    return text.substr(start);
}

std::string_view trim_white_space(std::string_view text) {
    const auto rest = trim_start_white_space(text);
    return rest.substr(0, trailing_white_space_start(rest));
}

bool is_blank(std::string_view text) {
    return trim_white_space(text).empty();
}

std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t piece_start = 0;
    bool in_piece = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto step = decode_utf8_at(text, pos);
        const bool white = step.valid && is_unicode_white_space(step.code);
        if (white && in_piece) {
            pieces.push_back(text.substr(piece_start, pos - piece_start));
            in_piece = false;
        } else if (!white && !in_piece) {
            piece_start = pos;
            in_piece = true;
        }
        pos += step.length;
    }
    if (in_piece) {
        pieces.push_back(text.substr(piece_start));
    }
    return pieces;
}

std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) {
        pos += decode_utf8_at(text, pos).length;
    }
    return count;
}

std::string_view first_chars(std::string_view text, std::size_t n) {
    std::size_t pos = 0;
    for (std::size_t taken = 0; taken < n && pos < text.size(); ++taken) {
        pos += decode_utf8_at(text, pos).length;
    }
    return text.substr(0, pos);
}

std::string one_line_truncate(std::string_view text, std::size_t limit) {
    std::string one_line(text);
    std::replace(one_line.begin(), one_line.end(), '\n', ' ');
    const std::string_view trimmed = trim_white_space(one_line);
    if (char_count(trimmed) <= limit) {
        return std::string(trimmed);
    }
    return std::string(first_chars(trimmed, limit == 0 ? 0 : limit - 1)) + "...";
}

}  // namespace tolv
