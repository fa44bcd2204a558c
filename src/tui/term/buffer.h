// The cell grid the interface draws into, one frame at a time, and what it takes to bring a terminal
// from one frame to the next. Drawn text goes through `set_string` alone, which turns the control
// characters of server text into U+FFFD, so nothing drawn can move the cursor or restyle the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/terminal_text.h"

namespace tolv::tui {

// How text is measured and drawn, the same wherever it is laid out (wrapping, centring, fitting) or
// drawn, so that the columns counted are the columns drawn. Text is taken in the clusters that
// `GraphemeCursor::Controls::AsDrawn` splits (none longer than `kDrawnClusterChars` characters): a tab
// is blank columns up to the next multiple of `kTabStop` columns from the start of its row (never past
// the row's end: with fewer columns left it takes those); every other control character and every
// undecodable byte is one column, drawn as U+FFFD; any other cluster takes its display width.
inline constexpr std::size_t kTabStop = 8;

// A row of text never holds more than this many characters in clusters of no width (beside its
// columns): a line of nothing but zero-width characters, or of marks that sit on nothing, still fills
// rows, and a row costs what its columns cost.
inline constexpr std::size_t kZeroWidthPerRow = 64;

bool is_tab(const Grapheme& cluster);
// The columns `cluster` takes drawn `column` columns into its row, with `room` columns left before
// the row's end. A tab with no room left takes its whole stop: it does not fit.
std::size_t cluster_columns(const Grapheme& cluster, std::size_t column, std::size_t room);
// The column after `text` drawn from `column` columns into a row that does not end; counting stops
// once it is past `limit` (a long text costs what its start costs).
std::size_t column_after(std::string_view text, std::size_t column = 0,
                         std::size_t limit = std::numeric_limits<std::size_t>::max());

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    bool operator==(const Rgb&) const = default;
};

struct Style {
    std::optional<Rgb> fg;
    std::optional<Rgb> bg;
    bool bold = false;

    bool operator==(const Style&) const = default;

    Style with_fg(Rgb colour) const {
        Style style = *this;
        style.fg = colour;
        return style;
    }
    Style with_bg(Rgb colour) const {
        Style style = *this;
        style.bg = colour;
        return style;
    }
    Style with_bold() const {
        Style style = *this;
        style.bold = true;
        return style;
    }
    // `other` laid over this one: its colours where it has them, bold when either is.
    Style patched(const Style& other) const;
};

struct Rect {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;

    bool operator==(const Rect&) const = default;
    std::uint32_t area() const { return std::uint32_t{width} * height; }
    std::uint16_t right() const { return static_cast<std::uint16_t>(x + width); }
    std::uint16_t bottom() const { return static_cast<std::uint16_t>(y + height); }
    // The part of this rectangle that lies inside `other`.
    Rect intersection(const Rect& other) const;
    // Shrunk by `margin` cells on every side (never below nothing).
    Rect inner(std::uint16_t horizontal, std::uint16_t vertical) const;
};

struct Cell {
    // One cluster (and those of no width after it); empty for the second column of a wide character.
    std::string symbol = " ";
    Style style;

    bool operator==(const Cell&) const = default;
};

class Buffer {
public:
    Buffer() = default;
    explicit Buffer(Rect area);

    const Rect& area() const { return m_area; }
    Cell& at(std::uint16_t x, std::uint16_t y);
    const Cell& at(std::uint16_t x, std::uint16_t y) const;

    // Draws `text` from (x, y) on one line, in at most `max_width` columns and never past the
    // buffer's right edge, its style laid over the cells'. Tabs are blanks to the next tab stop counted
    // from `row_x` (x when not given), cut at the limit; other control characters (C0, DEL, C1) and
    // bytes that are not UTF-8 are drawn as U+FFFD; a wide character that does not fit whole is left
    // out. A cluster of no width joins the cell before it while that cell then holds no more than
    // `kDrawnClusterChars` characters, and is left out otherwise (or with no cell before it); past
    // `kZeroWidthPerRow` characters of such clusters the row ends. Returns the column after the last
    // character drawn.
    std::uint16_t set_string(std::uint16_t x, std::uint16_t y, std::string_view text, const Style& style,
                             std::uint16_t max_width = UINT16_MAX, std::optional<std::uint16_t> row_x = {});
    // Lays `style` over every cell of the rectangle.
    void set_style(const Rect& rect, const Style& style);
    // Every cell of the rectangle blank and unstyled.
    void clear(const Rect& rect);

    // The symbols of one row as text (the second column of a wide character adds nothing).
    std::string row_text(std::uint16_t y) const;
    std::vector<std::string> lines() const;

private:
    bool contains(std::uint16_t x, std::uint16_t y) const;
    void release_wide(std::uint16_t x, std::uint16_t y, std::uint16_t width);

    Rect m_area;
    std::vector<Cell> m_cells;
};

// The bytes that bring a terminal showing `previous` to `next`: the changed cells only, each run
// placed with a cursor move, styles as 24-bit SGR. Nothing when the two frames are equal. When the
// areas differ, the screen is cleared and `next` painted whole.
std::string render_diff(const Buffer& previous, const Buffer& next);

// The SGR sequence that sets exactly `style` (from the terminal's default).
std::string sgr_sequence(const Style& style);

}  // namespace tolv::tui
