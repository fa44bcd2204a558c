#include "tui/term/widgets.h"

#include <algorithm>
#include <deque>

#include "core/output/terminal_text.h"

namespace tolv::tui {
namespace {

struct Piece {
    Grapheme grapheme;
    const Style* style;
    std::size_t width;  // of any cluster but a tab, whose width depends on where it falls
    bool blank;
    bool tab;

    // The columns the piece takes `column` columns into a row of `width` columns.
    std::size_t columns(std::size_t column, std::size_t row_width) const {
        return tab ? cluster_columns(grapheme, column, column < row_width ? row_width - column : 0) : width;
    }
};

// The grapheme clusters of a line in order, each with its span's style and its width, read one at a
// time; each span is split on its own. Copies are independent positions in the line.
class PieceCursor {
public:
    explicit PieceCursor(const LineView& line) : m_line(&line), m_graphemes(std::string_view()) {
        if (!line.spans.empty()) {
            m_graphemes = GraphemeCursor(line.spans[0].text, line.spans[0].more, GraphemeCursor::Controls::AsDrawn);
        }
        load();
    }

    bool at_end() const { return m_span >= m_line->spans.size(); }
    // Whether the piece is the line's last.
    bool at_last() const {
        if (at_end() || !m_graphemes.at_end()) {
            return false;
        }
        for (std::size_t span = m_span + 1; span < m_line->spans.size(); ++span) {
            if (!m_line->spans[span].text.empty() || !m_line->spans[span].more.empty()) {
                return false;
            }
        }
        return true;
    }
    const Piece& piece() const { return m_piece; }
    // Pieces passed since the start of the line.
    std::size_t index() const { return m_index; }
    void advance() {
        ++m_index;
        load();
    }

private:
    void load() {
        while (m_span < m_line->spans.size()) {
            const Grapheme grapheme = m_graphemes.next();
            if (!grapheme.empty()) {
                const bool tab = is_tab(grapheme);
                const std::size_t width = tab ? 0 : cluster_columns(grapheme, 0, 0);
                const bool blank = grapheme.first == " " && grapheme.second.empty();
                m_piece = Piece{grapheme, &m_line->spans[m_span].style, width, blank, tab};
                return;
            }
            if (++m_span < m_line->spans.size()) {
                m_graphemes = GraphemeCursor(m_line->spans[m_span].text, m_line->spans[m_span].more,
                                             GraphemeCursor::Controls::AsDrawn);
            }
        }
    }

    const LineView* m_line;
    std::size_t m_span = 0;
    GraphemeCursor m_graphemes;
    Piece m_piece{};
    std::size_t m_index = 0;
};

// The pieces from `begin` up to the piece numbered `end`, as one line; runs of one style are one span.
Line line_of(PieceCursor begin, std::size_t end, const Style& line_style) {
    Line line;
    line.style = line_style;
    for (; begin.index() < end; begin.advance()) {
        const Piece& piece = begin.piece();
        if (line.spans.empty() || line.spans.back().style != *piece.style) {
            line.spans.push_back({std::string(), *piece.style});
        }
        line.spans.back().text.append(piece.grapheme.first);
        line.spans.back().text.append(piece.grapheme.second);
    }
    return line;
}

// Hands each row of `line` wrapped to `width` columns to `row` (the row's first piece and the number
// of the piece after its last) until `row` answers false; answers false then. Breaks at the last blank
// that lets the next word start a row, a word longer than the row is broken, and the blanks where a
// row was broken are not carried to the next. A line without text is one empty row. Only the pieces
// up to the last row asked for are read.
//
// `reached_last`, when given, is set when the line's last piece was looked at: rows ended before it
// do not depend on what a line cut short would have after it.
template <class Row>
bool wrap_rows(const LineView& line, std::uint16_t width, Row row, bool* reached_last = nullptr) {
    if (width == 0) {
        return true;
    }
    PieceCursor begin(line);
    const auto look = [&](const PieceCursor& at) {
        if (reached_last != nullptr && at.at_last()) {
            *reached_last = true;
        }
    };
    look(begin);
    if (begin.at_end()) {
        return row(begin, begin.index());
    }
    while (!begin.at_end()) {
        std::size_t used = 0;
        PieceCursor end = begin;
        std::optional<PieceCursor> last_blank;
        while (!end.at_end() && used + end.piece().columns(used, width) <= width) {
            if (end.piece().blank) {
                last_blank = end;
            }
            used += end.piece().columns(used, width);
            end.advance();
            look(end);
        }
        if (end.index() == begin.index()) {
            end.advance();  // a character wider than the row still moves the text on
            look(end);
        } else if (!end.at_end() && !end.piece().blank && last_blank && last_blank->index() > begin.index()) {
            end = *last_blank;  // break before the word that does not fit
        }
        if (!row(begin, end.index())) {
            return false;
        }
        begin = end;
        while (!begin.at_end() && begin.piece().blank) {
            begin.advance();
            look(begin);
        }
    }
    return true;
}

// Lays rows of lines out from the rectangle's top, leaving out the first `scroll`, and draws them; a
// line handed over cut short counts only when its rows up to the bottom were settled before its end.
class RowPainter {
public:
    RowPainter(const Rect& area, std::uint16_t scroll, Alignment alignment)
        : m_area(area), m_scroll(scroll), m_alignment(alignment) {}

    bool full() const { return m_row >= std::size_t{m_scroll} + m_area.height; }

    // One row as it is, not wrapped (kept by reference: it outlives the painter); false once the
    // rectangle is full.
    bool unwrapped(const Line& line) {
        if (shows_row()) {
            m_shown.push_back(&line);
        }
        ++m_row;
        return !full();
    }

    Wanted wrapped(const LineView& line) {
        if (full()) {
            return Wanted::Nothing;
        }
        const std::size_t row_before = m_row;
        const std::size_t shown_before = m_shown.size();
        const std::size_t built_before = m_built.size();
        bool reached_last = false;
        bool any = false;
        const bool whole = wrap_rows(
            line, m_area.width,
            [&](const PieceCursor& begin, std::size_t end) {
                any = any || end > begin.index();
                if (m_row >= m_scroll) {
                    if (shows_row()) {
                        m_shown.push_back(&m_built.emplace_back(line_of(begin, end, line.style)));
                    }
                    ++m_row;
                } else {
                    ++m_row;  // above the offset: counted, not built
                }
                return !full();
            },
            &reached_last);
        if (line.cut && (whole || reached_last || !any)) {
            m_row = row_before;
            m_shown.resize(shown_before);
            m_built.resize(built_before);
            return Wanted::Longer;
        }
        return full() ? Wanted::Nothing : Wanted::Next;
    }

    void draw(Buffer& buffer) const {
        for (std::size_t i = 0; i < m_shown.size(); ++i) {
            const Line& line = *m_shown[i];
            std::uint16_t x = m_area.x;
            if (m_alignment == Alignment::Center) {
                const std::size_t width = line.width();
                if (width < m_area.width) {
                    x = static_cast<std::uint16_t>(x + (m_area.width - width) / 2);
                }
            }
            draw_line(buffer, x, static_cast<std::uint16_t>(m_area.y + i), line,
                      static_cast<std::uint16_t>(m_area.right() - x));
        }
    }

private:
    bool shows_row() const { return m_row >= m_scroll && m_row - m_scroll < m_area.height; }

    Rect m_area;
    std::uint16_t m_scroll;
    Alignment m_alignment;
    std::size_t m_row = 0;
    std::deque<Line> m_built;             // the rows wrapping made
    std::vector<const Line*> m_shown;     // the rows from the offset down, drawn once the text is laid out
};

// The widget's base style over its rectangle and its block around it; the rectangle left inside.
Rect render_frame(Buffer& buffer, const Rect& area, const Style& style, const std::optional<Block>& block) {
    const Rect region = area.intersection(buffer.area());
    buffer.set_style(region, style);
    if (!block) {
        return region;
    }
    block->render(buffer, region);
    return block->inner(region);
}

}  // namespace

std::vector<Rect> split(const Rect& area, Direction direction, const std::vector<Constraint>& constraints) {
    const int total = direction == Direction::Vertical ? area.height : area.width;
    std::vector<int> sizes;
    std::vector<std::size_t> minimums;
    for (const Constraint& constraint : constraints) {
        switch (constraint.kind) {
            case Constraint::Kind::Length:
                sizes.push_back(constraint.value);
                break;
            case Constraint::Kind::Min:
                sizes.push_back(constraint.value);
                minimums.push_back(sizes.size() - 1);
                break;
            case Constraint::Kind::Percentage:
                sizes.push_back(total * std::min<int>(constraint.value, 100) / 100);
                break;
            case Constraint::Kind::Ratio:
                sizes.push_back(constraint.denominator == 0
                                    ? 0
                                    : std::min(total, total * constraint.value / constraint.denominator));
                break;
        }
    }
    int used = 0;
    for (int size : sizes) {
        used += size;
    }
    int left = total - used;
    if (left > 0 && !sizes.empty()) {
        if (minimums.empty()) {
            sizes.back() += left;
        } else {
            const int share = left / static_cast<int>(minimums.size());
            int remainder = left % static_cast<int>(minimums.size());
            for (std::size_t index : minimums) {
                sizes[index] += share + (remainder > 0 ? 1 : 0);
                remainder = std::max(0, remainder - 1);
            }
        }
    }
    for (std::size_t i = sizes.size(); left < 0 && i-- > 0;) {
        const int cut = std::min(sizes[i], -left);
        sizes[i] -= cut;
        left += cut;
    }
    std::vector<Rect> rects;
    int offset = 0;
    for (int size : sizes) {
        Rect rect = area;
        if (direction == Direction::Vertical) {
            rect.y = static_cast<std::uint16_t>(area.y + offset);
            rect.height = static_cast<std::uint16_t>(size);
        } else {
            rect.x = static_cast<std::uint16_t>(area.x + offset);
            rect.width = static_cast<std::uint16_t>(size);
        }
        rects.push_back(rect);
        offset += size;
    }
    return rects;
}

std::size_t Line::width() const {
    std::size_t total = 0;
    for (const Span& span : spans) {
        total = column_after(span.text, total);
    }
    return total;
}

std::uint16_t draw_line(Buffer& buffer, std::uint16_t x, std::uint16_t y, const Line& line, std::uint16_t max_width) {
    const std::uint32_t end = std::uint32_t{x} + max_width;
    std::uint16_t column = x;
    for (const Span& span : line.spans) {
        if (column >= end) {
            break;
        }
        column = buffer.set_string(column, y, span.text, line.style.patched(span.style),
                                   static_cast<std::uint16_t>(end - column), x);
    }
    return column;
}

Rect Block::inner(const Rect& area) const {
    switch (borders) {
        case Borders::None:
            return area;
        case Borders::All:
            return area.inner(1, 1);
        case Borders::Top:
            return area.height == 0 ? area
                                    : Rect{area.x, static_cast<std::uint16_t>(area.y + 1), area.width,
                                           static_cast<std::uint16_t>(area.height - 1)};
        case Borders::TopAndBottom:
            return area.inner(0, 1);
    }
    return area;
}

void Block::render(Buffer& buffer, const Rect& area) const {
    const Rect region = area.intersection(buffer.area());
    buffer.set_style(region, style);
    if (region.width == 0 || region.height == 0) {
        return;
    }
    const std::uint16_t right = static_cast<std::uint16_t>(region.right() - 1);
    const std::uint16_t bottom = static_cast<std::uint16_t>(region.bottom() - 1);
    const auto horizontal = [&](std::uint16_t row) {
        for (std::uint16_t column = region.x; column <= right; ++column) {
            buffer.set_string(column, row, "─", border_style);
        }
    };
    if (borders == Borders::Top || borders == Borders::TopAndBottom) {
        horizontal(region.y);
    }
    if (borders == Borders::TopAndBottom && region.height >= 2) {
        horizontal(bottom);
    }
    if (borders == Borders::All && region.width >= 2 && region.height >= 2) {
        const bool rounded = border_kind == BorderKind::Rounded;
        horizontal(region.y);
        horizontal(bottom);
        for (std::uint16_t row = region.y + 1; row < bottom; ++row) {
            buffer.set_string(region.x, row, "│", border_style);
            buffer.set_string(right, row, "│", border_style);
        }
        buffer.set_string(region.x, region.y, rounded ? "╭" : "┌", border_style);
        buffer.set_string(right, region.y, rounded ? "╮" : "┐", border_style);
        buffer.set_string(region.x, bottom, rounded ? "╰" : "└", border_style);
        buffer.set_string(right, bottom, rounded ? "╯" : "┘", border_style);
    }
    if (title) {
        const bool sides = borders == Borders::All;
        if (sides && region.width <= 2) {
            return;
        }
        const std::uint16_t start = sides ? region.x + 1 : region.x;
        const std::uint16_t room = sides ? region.width - 2 : region.width;
        draw_line(buffer, start, region.y, *title, room);
    }
}

LineView::LineView(const Line& line) : style(line.style) {
    spans.reserve(line.spans.size());
    for (const Span& span : line.spans) {
        spans.push_back({span.text, {}, span.style});
    }
}

Line LineView::to_line() const {
    Line line;
    line.style = style;
    for (const SpanView& span : spans) {
        line.spans.push_back({std::string(span.text) + std::string(span.more), span.style});
    }
    return line;
}

std::vector<Line> wrap_line(const Line& line, std::uint16_t width) {
    const LineView view(line);
    std::vector<Line> rows;
    wrap_rows(view, width, [&](const PieceCursor& begin, std::size_t end) {
        rows.push_back(line_of(begin, end, line.style));
        return true;
    });
    return rows;
}

void Paragraph::render(Buffer& buffer, const Rect& area) const {
    const Rect text_area = render_frame(buffer, area, style, block);
    if (text_area.area() == 0) {
        return;
    }
    RowPainter painter(text_area, scroll, alignment);
    for (const Line& line : lines) {
        if (!(wrap ? painter.wrapped(LineView(line)) == Wanted::Next : painter.unwrapped(line))) {
            break;
        }
    }
    painter.draw(buffer);
}

void WrappedText::render(Buffer& buffer, const Rect& area) const {
    const Rect text_area = render_frame(buffer, area, style, block);
    if (text_area.area() == 0 || !lines) {
        return;
    }
    RowPainter painter(text_area, scroll, alignment);
    lines([&](const LineView& line) { return painter.wrapped(line); });
    painter.draw(buffer);
}

void render_lines(Buffer& buffer, const Rect& area, std::vector<Line> lines) {
    Paragraph paragraph;
    paragraph.lines = std::move(lines);
    paragraph.render(buffer, area);
}

void List::render(Buffer& buffer, const Rect& area) const {
    const Rect list_area = render_frame(buffer, area, style, block);
    if (list_area.area() == 0 || items.empty()) {
        return;
    }
    const std::size_t chosen = selected ? std::min(*selected, items.size() - 1) : 0;
    // The first item shown: the earliest from which the selected one still fits.
    std::size_t first = 0;
    if (selected) {
        std::size_t height = 0;
        first = chosen + 1;
        while (first > 0 && height + items[first - 1].lines.size() <= list_area.height) {
            height += items[first - 1].lines.size();
            --first;
        }
        if (first > chosen) {
            first = chosen;
        }
    }
    const std::uint16_t symbol_width = selected ? static_cast<std::uint16_t>(display_width(highlight_symbol)) : 0;
    const std::string blank_symbol(symbol_width, ' ');
    std::uint16_t y = list_area.y;
    for (std::size_t index = first; index < items.size() && y < list_area.bottom(); ++index) {
        const ListItem& item = items[index];
        const bool is_selected = selected && index == chosen;
        const std::uint16_t rows =
            static_cast<std::uint16_t>(std::min<std::size_t>(std::max<std::size_t>(item.lines.size(), 1),
                                                             list_area.bottom() - y));
        const Rect row_area{list_area.x, y, list_area.width, rows};
        buffer.set_style(row_area, item.style);
        for (std::uint16_t line = 0; line < rows; ++line) {
            std::uint16_t x = list_area.x;
            if (symbol_width > 0) {
                x = buffer.set_string(x, static_cast<std::uint16_t>(y + line),
                                      is_selected && line == 0 ? highlight_symbol : blank_symbol, item.style,
                                      list_area.width);
            }
            if (line < item.lines.size() && x < list_area.right()) {
                draw_line(buffer, x, static_cast<std::uint16_t>(y + line), item.lines[line],
                          static_cast<std::uint16_t>(list_area.right() - x));
            }
        }
        if (is_selected) {
            buffer.set_style(row_area, highlight_style);
        }
        y = static_cast<std::uint16_t>(y + rows);
    }
}

void render_clear(Buffer& buffer, const Rect& area) {
    buffer.clear(area);
}

}  // namespace tolv::tui
