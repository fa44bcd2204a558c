#include "tui/term/buffer.h"

#include <algorithm>

#include "core/output/terminal_text.h"
#include "core/output/unicode_text.h"

namespace tolv::tui {
namespace {

bool is_control(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

// `text` with every control character and undecodable byte as U+FFFD.
std::string neutralised(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = decode_utf8_at(text, pos);
        if (!step.valid || is_control(step.code)) {
            out += kReplacementText;
        } else {
            out.append(text.substr(pos, step.length));
        }
        pos += step.length;
    }
    return out;
}

}  // namespace

Style Style::patched(const Style& other) const {
    Style style = *this;
    if (other.fg) {
        style.fg = other.fg;
    }
    if (other.bg) {
        style.bg = other.bg;
    }
    style.bold = bold || other.bold;
    return style;
}

Rect Rect::intersection(const Rect& other) const {
    const int left = std::max(x, other.x);
    const int top = std::max(y, other.y);
    const int right_edge = std::min<int>(right(), other.right());
    const int bottom_edge = std::min<int>(bottom(), other.bottom());
    if (right_edge <= left || bottom_edge <= top) {
        return Rect{static_cast<std::uint16_t>(left), static_cast<std::uint16_t>(top), 0, 0};
    }
    return Rect{static_cast<std::uint16_t>(left), static_cast<std::uint16_t>(top),
                static_cast<std::uint16_t>(right_edge - left), static_cast<std::uint16_t>(bottom_edge - top)};
}

Rect Rect::inner(std::uint16_t horizontal, std::uint16_t vertical) const {
    if (width < 2 * horizontal || height < 2 * vertical) {
        return Rect{x, y, 0, 0};
    }
    return Rect{static_cast<std::uint16_t>(x + horizontal), static_cast<std::uint16_t>(y + vertical),
                static_cast<std::uint16_t>(width - 2 * horizontal), static_cast<std::uint16_t>(height - 2 * vertical)};
}

Buffer::Buffer(Rect area) : m_area(area), m_cells(area.area()) {}

bool Buffer::contains(std::uint16_t x, std::uint16_t y) const {
    return x >= m_area.x && x < m_area.right() && y >= m_area.y && y < m_area.bottom();
}

Cell& Buffer::at(std::uint16_t x, std::uint16_t y) {
    return m_cells.at(std::size_t{static_cast<std::uint16_t>(y - m_area.y)} * m_area.width + (x - m_area.x));
}

const Cell& Buffer::at(std::uint16_t x, std::uint16_t y) const {
    return m_cells.at(std::size_t{static_cast<std::uint16_t>(y - m_area.y)} * m_area.width + (x - m_area.x));
}

std::uint16_t Buffer::set_string(std::uint16_t x, std::uint16_t y, std::string_view text, const Style& style,
                                 std::uint16_t max_width) {
    if (!contains(x, y)) {
        return x;
    }
    const std::uint32_t limit = std::min<std::uint32_t>(m_area.right(), std::uint32_t{x} + max_width);
    std::uint32_t column = x;
    Cell* last = nullptr;
    // Clusters are taken as far as the row goes: a long text costs what its visible start costs.
    GraphemeCursor graphemes(text, {}, GraphemeCursor::Controls::AsReplacement);
    for (Grapheme piece = graphemes.next(); !piece.empty(); piece = graphemes.next()) {
        const std::string grapheme = neutralised(piece.first);
        const std::size_t width = display_width(grapheme);
        if (width == 0) {
            // A mark with nothing before it to sit on is left out.
            if (last != nullptr) {
                last->symbol.append(grapheme);
            }
            continue;
        }
        if (column + width > limit) {
            break;
        }
        release_wide(static_cast<std::uint16_t>(column), y, static_cast<std::uint16_t>(width));
        Cell& cell = at(static_cast<std::uint16_t>(column), y);
        cell.symbol = grapheme;
        cell.style = cell.style.patched(style);
        last = &cell;
        for (std::size_t extra = 1; extra < width; ++extra) {
            Cell& covered = at(static_cast<std::uint16_t>(column + extra), y);
            covered.symbol.clear();
            covered.style = covered.style.patched(style);
        }
        column += static_cast<std::uint32_t>(width);
    }
    return static_cast<std::uint16_t>(column);
}

void Buffer::release_wide(std::uint16_t x, std::uint16_t y, std::uint16_t width) {
    // Half of a wide character overwritten: its other half becomes a blank, so that no stale half
    // is left on the screen.
    if (x > m_area.x && at(x, y).symbol.empty()) {
        at(static_cast<std::uint16_t>(x - 1), y).symbol = " ";
    }
    const std::uint32_t end = std::uint32_t{x} + width;
    if (end < m_area.right() && at(static_cast<std::uint16_t>(end), y).symbol.empty()) {
        at(static_cast<std::uint16_t>(end), y).symbol = " ";
    }
}

void Buffer::set_style(const Rect& rect, const Style& style) {
    const Rect area = rect.intersection(m_area);
    for (std::uint16_t row = area.y; row < area.bottom(); ++row) {
        for (std::uint16_t column = area.x; column < area.right(); ++column) {
            Cell& cell = at(column, row);
            cell.style = cell.style.patched(style);
        }
    }
}

void Buffer::clear(const Rect& rect) {
    const Rect area = rect.intersection(m_area);
    for (std::uint16_t row = area.y; row < area.bottom(); ++row) {
        // A wide character cut by either edge would keep a half outside the cleared cells, and its row
        // would then come out a column wider than the screen.
        if (area.width > 0) {
            release_wide(area.x, row, area.width);
        }
        for (std::uint16_t column = area.x; column < area.right(); ++column) {
            at(column, row) = Cell{};
        }
    }
}

std::string Buffer::row_text(std::uint16_t y) const {
    std::string text;
    for (std::uint16_t column = m_area.x; column < m_area.right(); ++column) {
        text += at(column, y).symbol;
    }
    return text;
}

std::vector<std::string> Buffer::lines() const {
    std::vector<std::string> rows;
    for (std::uint16_t row = m_area.y; row < m_area.bottom(); ++row) {
        rows.push_back(row_text(row));
    }
    return rows;
}

std::string sgr_sequence(const Style& style) {
    std::string out = "\x1b[0";
    if (style.bold) {
        out += ";1";
    }
    const auto colour = [&](std::string_view prefix, const Rgb& rgb) {
        out += prefix;
        out += std::to_string(rgb.r) + ';' + std::to_string(rgb.g) + ';' + std::to_string(rgb.b);
    };
    if (style.fg) {
        colour(";38;2;", *style.fg);
    }
    if (style.bg) {
        colour(";48;2;", *style.bg);
    }
    out += 'm';
    return out;
}

std::string render_diff(const Buffer& previous, const Buffer& next) {
    const Rect area = next.area();
    const bool whole = previous.area() != area;
    std::string out;
    if (whole) {
        out += "\x1b[0m\x1b[2J";
    }
    std::optional<Style> current_style;
    // Where the terminal's cursor is after what was written so far; none: unknown.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> cursor;
    for (std::uint16_t row = area.y; row < area.bottom(); ++row) {
        for (std::uint16_t column = area.x; column < area.right(); ++column) {
            const Cell& cell = next.at(column, row);
            if (cell.symbol.empty()) {
                continue;  // drawn with the wide character before it
            }
            const std::size_t width = std::max<std::size_t>(1, display_width(cell.symbol));
            bool changed = whole || previous.at(column, row) != cell;
            // A wide character counts as changed when the column it covers changed.
            for (std::size_t extra = 1; !changed && extra < width && column + extra < area.right(); ++extra) {
                const auto covered = static_cast<std::uint16_t>(column + extra);
                changed = previous.at(covered, row) != next.at(covered, row);
            }
            if (!changed) {
                continue;
            }
            if (!cursor || cursor->first != column || cursor->second != row) {
                out += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';
            }
            if (!current_style || *current_style != cell.style) {
                out += sgr_sequence(cell.style);
                current_style = cell.style;
            }
            out += cell.symbol;
            cursor = std::make_pair(std::uint32_t{column} + static_cast<std::uint32_t>(width), std::uint32_t{row});
        }
    }
    if (current_style) {
        out += "\x1b[0m";
    }
    return out;
}

}  // namespace tolv::tui
