// Text on its way to a terminal: neutralising and measuring it.
#include "core/output/terminal_text.h"

#include <utf8proc.h>

#include "core/output/unicode_text.h"

namespace tolv {
namespace {

bool is_terminal_control(char32_t code) {
    if (code == U'\n' || code == U'\t') {
        return false;
    }
    return code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F);
}

std::size_t char_width(const Utf8Step& step) {
    if (!step.valid) {
        return 1;
    }
    const int width = utf8proc_charwidth(static_cast<utf8proc_int32_t>(step.code));
    return width > 0 ? static_cast<std::size_t>(width) : 0;
}

}  // namespace

std::string sanitize_for_terminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const auto step = decode_utf8_at(text, pos);
        if (!step.valid || is_terminal_control(step.code)) {
            append_utf8(out, kReplacementChar);
        } else {
            out.append(text.substr(pos, step.length));
        }
        pos += step.length;
    }
    return out;
}

std::string sanitize_token_for_terminal(std::string_view token) {
    std::string out;
    out.reserve(token.size());
    for (std::size_t pos = 0; pos < token.size();) {
        const auto step = decode_utf8_at(token, pos);
        if (step.valid && (step.code == U'\n' || step.code == U'\t' || is_terminal_control(step.code))) {
            append_utf8(out, kReplacementChar);
        } else {
            out.append(token.substr(pos, step.length));
        }
        pos += step.length;
    }
    return out;
}

std::size_t display_width(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto step = decode_utf8_at(text, pos);
        width += char_width(step);
        pos += step.length;
    }
    return width;
}

std::vector<std::string_view> split_graphemes(std::string_view text) {
    std::vector<std::string_view> graphemes;
    utf8proc_int32_t state = 0;
    std::size_t start = 0;
    utf8proc_int32_t previous = -1;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto step = decode_utf8_at(text, pos);
        const auto code = step.valid ? static_cast<utf8proc_int32_t>(step.code) : -1;
        // An undecodable byte stands alone.
        const bool boundary = previous < 0 || code < 0 || utf8proc_grapheme_break_stateful(previous, code, &state);
        if (boundary && pos > start) {
            graphemes.push_back(text.substr(start, pos - start));
            start = pos;
        }
        if (code < 0) {
            state = 0;
        }
        previous = code;
        pos += step.length;
    }
    if (start < text.size()) {
        graphemes.push_back(text.substr(start));
    }
    return graphemes;
}

}  // namespace tolv
