#include "tui/term/buffer.h"

#include <algorithm>

#include "core/output/unicode_text.h"

namespace tolv::tui {
namespace {

bool is_control(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

// `text` with every control character and undecodable byte as U+FFFD, appended to `out`.
void append_neutralised(std::string& out, std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = decode_utf8_at(text, pos);
        if (!step.valid || is_control(step.code)) {
            out += kReplacementText;
        } else {
            out.append(text.substr(pos, step.length));
        }
        pos += step.length;
    }
}

// The columns of `text` once neutralised: a control character or undecodable byte is one.
std::size_t neutralised_width(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = decode_utf8_at(text, pos);
        width += !step.valid || is_control(step.code) ? 1 : code_point_width(step.code);
        pos += step.length;
    }
    return width;
}

}  // namespace

bool is_tab(const Grapheme& cluster) {
    return cluster.first == "\t" && cluster.second.empty();
}

std::size_t cluster_columns(const Grapheme& cluster, std::size_t column, std::size_t room) {
    if (cluster.first.size() == 1 && cluster.second.empty()) {
        const auto byte = static_cast<unsigned char>(cluster.first[0]);
        if (byte >= 0x20 && byte < 0x7F) {
            return 1;  // printable ASCII, the common case
        }
    }
    if (is_tab(cluster)) {
        const std::size_t stop = kTabStop - column % kTabStop;
        return room == 0 ? stop : std::min(stop, room);
    }
    return neutralised_width(cluster.first) + neutralised_width(cluster.second);
}

std::size_t column_after(std::string_view text, std::size_t column, std::size_t limit) {
    GraphemeCursor clusters(text, {}, GraphemeCursor::Controls::AsDrawn);
    for (Grapheme cluster = clusters.next(); !cluster.empty() && column <= limit; cluster = clusters.next()) {
        column += cluster_columns(cluster, column, std::numeric_limits<std::size_t>::max());
    }
    return column;
}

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
                                 std::uint16_t max_width, std::optional<std::uint16_t> row_x) {
    if (!contains(x, y)) {
        return x;
    }
    const std::uint32_t limit = std::min<std::uint32_t>(m_area.right(), std::uint32_t{x} + max_width);
    const std::uint32_t origin = std::min<std::uint32_t>(row_x.value_or(x), x);
    std::uint32_t column = x;
    Cell* last = nullptr;
    std::size_t last_chars = 0;  // the characters `last` holds
    std::size_t zero_width = 0;  // characters of no width met
    // The cluster before and its columns: the same again (a long cluster cut in pieces) is not
    // measured again.
    Grapheme before;
    std::size_t before_width = 0;
    // Clusters are taken as far as the row goes: a long text costs what its visible start costs.
    GraphemeCursor graphemes(text, {}, GraphemeCursor::Controls::AsDrawn);
    for (Grapheme piece = graphemes.next(); !piece.empty(); piece = graphemes.next()) {
        const bool again = piece.first.size() > 1 && piece.first == before.first && !is_tab(piece);
        const std::size_t width = again ? before_width : cluster_columns(piece, column - origin, limit - column);
        before = piece;
        before_width = width;
        if (width == 0) {
            zero_width += graphemes.chars();
            if (zero_width > kZeroWidthPerRow) {
                break;
            }
            // A mark with nothing before it to sit on is left out, and so is what would take the cell
            // past the characters one cluster holds: a cell is one cluster, however many follow it.
            if (last != nullptr && last_chars + graphemes.chars() <= kDrawnClusterChars) {
                append_neutralised(last->symbol, piece.first);
                last_chars += graphemes.chars();
            }
            continue;
        }
        if (column + width > limit) {
            break;
        }
        if (is_tab(piece)) {
            // Blank cells, each its own: the tab leaves nothing of itself on the screen.
            for (std::size_t blank = 0; blank < width; ++blank) {
                const auto at_column = static_cast<std::uint16_t>(column + blank);
                release_wide(at_column, y, 1);
                Cell& cell = at(at_column, y);
                cell.symbol = " ";
                cell.style = cell.style.patched(style);
            }
            last = &at(static_cast<std::uint16_t>(column + width - 1), y);
            last_chars = 1;
            column += static_cast<std::uint32_t>(width);
            continue;
        }
        release_wide(static_cast<std::uint16_t>(column), y, static_cast<std::uint16_t>(width));
        Cell& cell = at(static_cast<std::uint16_t>(column), y);
        cell.symbol.clear();
        append_neutralised(cell.symbol, piece.first);
        cell.style = cell.style.patched(style);
        last = &cell;
        last_chars = graphemes.chars();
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
