// A plain reference for splitting text into grapheme clusters, done on the whole text at once: what
// the cursor that reads a text one cluster at a time must match.
#pragma once

#include <utf8proc.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/output/unicode_text.h"

namespace tolv::reference {

inline std::vector<std::string_view> split_graphemes(std::string_view text) {
    std::vector<std::string_view> graphemes;
    utf8proc_int32_t state = 0;
    std::size_t start = 0;
    utf8proc_int32_t previous = -1;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto step = decode_utf8_at(text, pos);
        const auto code = step.valid ? static_cast<utf8proc_int32_t>(step.code) : -1;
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

// The text as a terminal is given it: controls (line feed and tab included) and undecodable bytes as U+FFFD.
inline std::string neutralised(std::string_view text) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = decode_utf8_at(text, pos);
        const bool control = step.code < 0x20 || (step.code >= 0x7F && step.code <= 0x9F);
        out += !step.valid || control ? std::string(kReplacementText) : std::string(text.substr(pos, step.length));
        pos += step.length;
    }
    return out;
}

}  // namespace tolv::reference
