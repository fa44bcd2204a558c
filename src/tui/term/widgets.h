// Splitting the screen into rectangles, and the few widgets the interface draws with: bordered
// blocks with a title, paragraphs of styled lines (wrapped or not, scrolled), lists with a
// highlighted selection, and clearing a rectangle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/term/buffer.h"

namespace tolv::tui {

struct Constraint {
    enum class Kind { Length, Min, Percentage, Ratio };
    Kind kind = Kind::Length;
    std::uint16_t value = 0;
    std::uint16_t denominator = 1;  // of a ratio

    static Constraint length(std::uint16_t n) { return {Kind::Length, n, 1}; }
    static Constraint min(std::uint16_t n) { return {Kind::Min, n, 1}; }
    static Constraint percentage(std::uint16_t p) { return {Kind::Percentage, p, 1}; }
    static Constraint ratio(std::uint16_t a, std::uint16_t b) { return {Kind::Ratio, a, b}; }
};

enum class Direction { Vertical, Horizontal };

// The rectangle cut in `direction` into one piece per constraint, in order, together exactly its
// size: lengths, percentages and ratios take their share (rounded down), minimums their least; the
// space left over goes to the minimums in equal parts (the first ones take the remainder), or to the
// last piece when there is none. When the pieces ask for more than there is, the last ones shrink.
std::vector<Rect> split(const Rect& area, Direction direction, const std::vector<Constraint>& constraints);

// A run of text in one style, and a line of them.
struct Span {
    std::string text;
    Style style;
};

struct Line {
    std::vector<Span> spans;
    Style style;  // under the spans' own

    Line() = default;
    Line(std::string text, Style line_style = {}) : spans{{std::move(text), {}}}, style(line_style) {}
    Line(std::vector<Span> parts, Style line_style = {}) : spans(std::move(parts)), style(line_style) {}
    std::size_t width() const;
};

// A line whose texts are views, for text too long to copy on every frame: into the text shown, into
// constants, or into strings that live as long as the call the line is handed to. A span's text is
// `text` followed by `more`, read as one (a long text with a short prefix or suffix, meeting between
// two characters).
struct SpanView {
    std::string_view text;
    std::string_view more;
    Style style;
};

struct LineView {
    std::vector<SpanView> spans;
    Style style;
    // The line goes on past the end of these views: it was handed over cut short, so as not to look
    // for the end of a very long line that the pane may never reach. Its last character may be cut
    // from what follows it (a mark from its base), and what it is drawn as may change with the rest
    // (trailing blanks trimmed): whoever needs its last character asks for it again, longer.
    bool cut = false;

    LineView() = default;
    explicit LineView(const Line& line);
    LineView(std::vector<SpanView> parts, Style line_style = {}) : spans(std::move(parts)), style(line_style) {}
    Line to_line() const;
};

// What a sink wants after a line: the next one, nothing more, or (after a line handed over cut short)
// the same line again, cut further on.
enum class Wanted { Next, Nothing, Longer };

// Takes the lines of a text one at a time.
using LineSink = std::function<Wanted(const LineView&)>;
// Hands the lines of a text, in order, to the sink until it wants no more.
using LineSource = std::function<void(const LineSink&)>;

// Draws the line at (x, y) in at most `max_width` columns; returns the column after it.
std::uint16_t draw_line(Buffer& buffer, std::uint16_t x, std::uint16_t y, const Line& line, std::uint16_t max_width);

enum class BorderKind { Plain, Rounded };

enum class Borders { None, All, Top, TopAndBottom };

struct Block {
    Borders borders = Borders::All;
    BorderKind border_kind = BorderKind::Plain;
    Style border_style;
    Style style;  // of the whole rectangle
    std::optional<Line> title;

    // The rectangle inside the borders.
    Rect inner(const Rect& area) const;
    void render(Buffer& buffer, const Rect& area) const;
};

enum class Alignment { Left, Center };

struct Paragraph {
    std::vector<Line> lines;
    std::optional<Block> block;
    Style style;
    bool wrap = false;          // at word boundaries; a word longer than the width is broken
    Alignment alignment = Alignment::Left;
    std::uint16_t scroll = 0;   // rows left out at the top (after wrapping)

    void render(Buffer& buffer, const Rect& area) const;
};

// What wrapping the lines of one text at one width found, kept from one frame to the next: where each
// row of each line starts. A frame scrolled far down measures only what no earlier frame measured; the
// rows above the offset are skipped, not wrapped again. Each line is known by its bytes, compared with
// a copy of them (a text changed in place, at the same address and of the same size, is laid out
// anew from where it changed), and by the width: another width finds every row again.
class WrapMemo {
public:
    struct RowStart {
        std::size_t offset = 0;      // in the line's bytes, its spans one after another
        std::size_t settled_by = 0;  // the bytes read to find it: it holds while they are unchanged
    };
    // Where each row of a line starts, the first at the line's start: a line of one row, the most
    // common, holds nothing on the heap.
    class RowStarts {
    public:
        std::size_t size() const { return 1 + m_later.size(); }
        RowStart operator[](std::size_t row) const { return row == 0 ? RowStart{} : m_later[row - 1]; }
        void push_back(const RowStart& start) { m_later.push_back(start); }
        // Keeps the first `rows` (at least the first).
        void resize(std::size_t rows) { m_later.resize(rows > 0 ? rows - 1 : 0); }

    private:
        std::vector<RowStart> m_later;
    };
    // A copy of a line's bytes that grows at its end, held in blocks that are never moved, each as
    // large as those before it together: a line asked for longer and longer is copied once, and the
    // memory it takes is written once.
    class HeldBytes {
    public:
        std::size_t size() const { return m_size; }
        // How many bytes from the start these and the line have alike.
        std::size_t alike(const LineView& line) const;
        // Keeps the first `size` bytes (no more than there are).
        void truncate(std::size_t size);
        void append(std::string_view bytes);

    private:
        std::size_t blocks() const { return m_more.size() + 1; }
        std::string& block(std::size_t index) { return index == 0 ? m_first : m_more[index - 1]; }
        const std::string& block(std::size_t index) const { return index == 0 ? m_first : m_more[index - 1]; }

        std::string m_first;  // the first block, in the record itself: a short line needs no more
        std::vector<std::string> m_more;
        std::size_t m_size = 0;
    };
    struct LineRecord {
        std::size_t span_count = 0;
        std::vector<std::size_t> span_sizes;  // of each span but the last (which a cut shortens)
        HeldBytes bytes;                      // the line as far as it was handed over
        bool whole = false;                   // ... which was all of it
        bool complete = false;                // every row's start is known
        RowStarts starts;
    };

    // The record of the line numbered `index` of a text wrapped `width` columns wide, checked against
    // `line`: what no longer holds is forgotten, the rest kept.
    LineRecord& record(std::size_t index, const LineView& line, std::uint16_t width);
    // Of the line last checked: whether it is the line recorded, whole (its count of rows holds), and
    // how many of the record's starts hold for it (a line cut short has only those found within it).
    bool same_line() const { return m_same; }
    std::size_t usable_starts() const { return m_usable; }

private:
    std::uint16_t m_width = 0;
    // Of the lines laid out; none for those that were only counted (a line of printable ASCII no
    // wider than a row, as most lines of prose are, is one row whatever it holds).
    std::vector<std::unique_ptr<LineRecord>> m_lines;
    bool m_same = false;
    std::size_t m_usable = 1;
};

// A wrapped paragraph whose lines are asked for as they are laid out: lines are wrapped only as far
// as the bottom of the rectangle, and rows above `scroll` are measured but not built, so the cost of
// a frame follows what it shows (and how far down), never the length of the text. With a `memo` kept
// between frames, rows above `scroll` measured in an earlier frame are not measured again. It draws
// exactly what a wrapped `Paragraph` of the same lines draws.
struct WrappedText {
    LineSource lines;
    std::optional<Block> block;
    Style style;
    Alignment alignment = Alignment::Left;
    std::uint16_t scroll = 0;
    WrapMemo* memo = nullptr;

    void render(Buffer& buffer, const Rect& area) const;
};

// Draws the lines from the rectangle's top left, one row each, not wrapped.
void render_lines(Buffer& buffer, const Rect& area, std::vector<Line> lines);

// The lines `line` takes when wrapped to `width` columns.
std::vector<Line> wrap_line(const Line& line, std::uint16_t width);

struct ListItem {
    std::vector<Line> lines;  // one row each
    Style style;
};

struct List {
    std::vector<ListItem> items;
    std::optional<Block> block;
    Style style;
    Style highlight_style;
    std::string highlight_symbol;
    std::optional<std::size_t> selected;

    // The selected item is kept in view: the list starts at the first item, or further down when
    // the selection would be below the bottom.
    void render(Buffer& buffer, const Rect& area) const;
};

// Blanks the rectangle (under a popup).
void render_clear(Buffer& buffer, const Rect& area);

}  // namespace tolv::tui
