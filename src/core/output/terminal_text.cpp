// Text on its way to a terminal: neutralising and measuring it.
#include "core/output/terminal_text.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdint>
#include <utility>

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
    return step.valid ? code_point_width(step.code) : 1;
}

}  // namespace

std::size_t code_point_width(char32_t code) {
    const utf8proc_property_t* property = utf8proc_get_property(static_cast<utf8proc_int32_t>(code));
    // A conjoining Hangul vowel or final (U+1160-U+11FF, U+D7B0-U+D7FB, as decomposed names come) is drawn
    // by terminals on the cell of the syllable it belongs to, and a lone one on the cell before it, like
    // a combining mark: it has no column of its own, whatever the width table says.
    if (property->boundclass == UTF8PROC_BOUNDCLASS_V || property->boundclass == UTF8PROC_BOUNDCLASS_T) {
        return 0;
    }
    return property->charwidth;
}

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
    GraphemeCursor cursor(text);
    for (Grapheme grapheme = cursor.next(); !grapheme.empty(); grapheme = cursor.next()) {
        graphemes.push_back(grapheme.first);
    }
    return graphemes;
}

GraphemeCursor::GraphemeCursor(std::string_view head, std::string_view tail, Controls controls)
    : m_head(head), m_tail(tail), m_controls(controls) {}

GraphemeCursor::Step GraphemeCursor::step_at(std::size_t pos) const {
    const Utf8Step step = pos < m_head.size() ? decode_utf8_at(m_head, pos) : decode_utf8_at(m_tail, pos - m_head.size());
    if (m_controls == Controls::AsDrawn && step.code != U'\t' &&
        (!step.valid || step.code < 0x20 || (step.code >= 0x7F && step.code <= 0x9F))) {
        return {static_cast<std::int32_t>(kReplacementChar), step.length};
    }
    return {step.valid ? static_cast<std::int32_t>(step.code) : -1, step.length};
}

Grapheme GraphemeCursor::slice(std::size_t begin, std::size_t end) const {
    const std::size_t join = m_head.size();
    Grapheme grapheme;
    if (begin < join) {
        grapheme.first = m_head.substr(begin, std::min(end, join) - begin);
    }
    if (end > join) {
        const std::size_t from = std::max(begin, join) - join;
        grapheme.second = m_tail.substr(from, end - join - from);
    }
    if (grapheme.first.empty()) {
        std::swap(grapheme.first, grapheme.second);
    }
    return grapheme;
}

Grapheme GraphemeCursor::next() {
    const std::size_t size = m_head.size() + m_tail.size();
    const std::size_t start = m_pos;
    const auto byte_at = [&](std::size_t pos) {
        return static_cast<unsigned char>(pos < m_head.size() ? m_head[pos] : m_tail[pos - m_head.size()]);
    };
    std::size_t chars = 0;
    // Each character is weighed once: the break before it decided, then it becomes the one before.
    const auto settle = [&](const Step& step) {
        if (step.code < 0) {
            m_state = 0;  // an undecodable byte stands alone
        }
        m_previous = step.code;
        m_pos += step.length;
        ++chars;
    };
    // A printable ASCII character followed by ASCII (or by nothing) is a cluster of its own whatever came
    // before it, and leaves nothing to remember: the common case, taken without the Unicode tables.
    if (m_pos < size) {
        const unsigned char byte = byte_at(m_pos);
        if (byte >= 0x20 && byte < 0x7F && (m_pos + 1 == size || byte_at(m_pos + 1) < 0x80)) {
            m_pending = false;
            m_previous = byte;
            m_state = 0;
            ++m_pos;
            m_chars = 1;
            return slice(start, m_pos);
        }
    }
    if (m_pending && m_pos < size) {
        m_pending = false;
        settle(step_at(m_pos));
    }
    const std::size_t most_chars = m_controls == Controls::AsDrawn ? kDrawnClusterChars : SIZE_MAX;
    while (m_pos < size) {
        if (chars == most_chars) {
            // Cut: what follows begins as a text begins.
            m_previous = -1;
            m_state = 0;
            m_chars = chars;
            return slice(start, m_pos);
        }
        const Step step = step_at(m_pos);
        const std::int32_t state_before = m_state;
        const bool boundary = m_previous < 0 || step.code < 0 ||
                              utf8proc_grapheme_break_stateful(m_previous, step.code, &m_state);
        if (boundary && m_pos > start) {
            m_pending = true;
            m_chars = chars;
            return slice(start, m_pos);
        }
        const bool again = !boundary && step.code == m_previous && m_state == state_before;
        settle(step);
        if (again) {
            // This character joined the same character before it and left the break state as it was:
            // the same again (its bytes again, within one part) is joined alike, without the tables.
            // Bytes that repeat the ones `length` before them repeat the character.
            const bool in_head = m_pos <= m_head.size();
            const std::string_view part = in_head ? m_head : m_tail;
            const std::size_t at = in_head ? m_pos : m_pos - m_head.size();
            const std::size_t length = step.length;
            if (at >= length) {
                const std::size_t bytes_left = part.size() - at;
                const std::size_t chars_left = most_chars - chars;
                const std::size_t most =
                    chars_left >= bytes_left ? bytes_left : std::min(bytes_left, chars_left * length);
                const std::size_t same = common_prefix_size(part.substr(at, most), part.substr(at - length, most));
                m_pos += same - same % length;
                chars += same / length;
            }
        }
    }
    m_chars = chars;
    return slice(start, m_pos);
}

}  // namespace tolv
