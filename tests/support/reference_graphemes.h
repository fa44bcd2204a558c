// A plain reference for splitting text into grapheme clusters, done on the whole text at once: what
// the cursor that reads a text one cluster at a time must match.
#pragma once

#include <utf8proc.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/unicode_text.h"

namespace tolv::reference {

// A control character but the tab (line feed included): drawn as U+FFFD.
inline bool drawn_as_replacement(const Utf8Step& step) {
    const bool control = step.code < 0x20 || (step.code >= 0x7F && step.code <= 0x9F);
    return !step.valid || (control && step.code != U'\t');
}

// The grapheme clusters of `text` (views into it); with `as_drawn`, split as the terminal interface
// draws the text: controls but the tab and undecodable bytes as U+FFFD, and a cluster cut after 32
// characters, what follows it split as a text of its own.
inline std::vector<std::string_view> split_graphemes(std::string_view text, bool as_drawn = false) {
    std::vector<std::string_view> graphemes;
    utf8proc_int32_t state = 0;
    std::size_t start = 0;
    std::size_t chars = 0;  // of the cluster from `start`
    utf8proc_int32_t previous = -1;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto step = decode_utf8_at(text, pos);
        utf8proc_int32_t code = step.valid ? static_cast<utf8proc_int32_t>(step.code) : -1;
        if (as_drawn && drawn_as_replacement(step)) {
            code = static_cast<utf8proc_int32_t>(kReplacementChar);
        }
        if (as_drawn && chars == 32) {
            previous = -1;
            state = 0;
        }
        const bool boundary = previous < 0 || code < 0 || utf8proc_grapheme_break_stateful(previous, code, &state);
        if (boundary && pos > start) {
            graphemes.push_back(text.substr(start, pos - start));
            start = pos;
            chars = 0;
        }
        ++chars;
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

// The text as a terminal is given it: controls (line feed included) and undecodable bytes as U+FFFD,
// tabs kept (they become blanks where they fall in a row).
inline std::string neutralised(std::string_view text) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = decode_utf8_at(text, pos);
        out += drawn_as_replacement(step) ? std::string(kReplacementText) : std::string(text.substr(pos, step.length));
        pos += step.length;
    }
    return out;
}

// Whether a terminal draws the character on a cell already taken: a conjoining Hangul vowel or final
// (the assigned ones of U+1160-U+11FF and U+D7B0-U+D7FF) goes on its syllable's cells.
inline bool conjoining_hangul_vowel_or_final(char32_t code) {
    return (code >= 0x1160 && code <= 0x11FF) || (code >= 0xD7B0 && code <= 0xD7C6) ||
           (code >= 0xD7CB && code <= 0xD7FB);
}

// The columns a cluster takes drawn `column` columns into a row with `room` columns left: a tab up to
// the next multiple of 8 (no further than the room, its whole stop when there is none), others the
// width of their terminal form.
inline std::size_t drawn_columns(std::string_view grapheme, std::size_t column, std::size_t room) {
    if (grapheme == "\t") {
        const std::size_t stop = 8 - column % 8;
        return room == 0 ? stop : std::min(stop, room);
    }
    std::size_t width = 0;
    const std::string drawn = neutralised(grapheme);
    for (std::size_t pos = 0; pos < drawn.size();) {
        const Utf8Step step = decode_utf8_at(drawn, pos);
        const int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(step.code));
        width += w > 0 && !conjoining_hangul_vowel_or_final(step.code) ? static_cast<std::size_t>(w) : 0;
        pos += step.length;
    }
    return width;
}

}  // namespace tolv::reference
