/*
 * Turns UTF-8 text into code points or a character count, and builds upper-cased and joined
 * strings. The functions share no state and return new values, leaving their input untouched.
 */
#include "cli/parser/text.h"

#include "core/output/unicode_text.h"

namespace tolv::cli {

std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = decode_utf8_at(text, pos);
        out.push_back(step.code);
        pos += step.length;
    }
    return out;
}

std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        // Continuation bytes have the form 10xxxxxx, so a two-byte "é" counts once.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Bytes outside a-z stay as they are, which keeps multi-byte characters intact.
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

std::string join(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) {
            out += separator;
        }
        out += items[i];
    }
    return out;
}

}  // namespace tolv::cli
