#include "tui/term/widgets.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <optional>
#include <utility>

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

std::size_t span_size(const SpanView& span) {
    return span.text.size() + span.more.size();
}

std::size_t line_size(const LineView& line) {
    std::size_t size = 0;
    for (const SpanView& span : line.spans) {
        size += span_size(span);
    }
    return size;
}

// A character that is a cluster of its own wherever it stands between two characters of the same
// kind: printable ASCII, a control or undecodable byte (drawn as U+FFFD), a tab, and the characters
// of two or three bytes whose boundary class lets no neighbour of this kind join them (most scripts'
// letters, CJK, Hangul syllables, U+200B). Between two of them every boundary is certain, so a run of
// them is measured a byte at a time instead of through the cluster cursor, with the same verdict.
struct Lone {
    std::uint8_t length = 0;  // 0: not one of them
    std::uint8_t columns = 0;
    bool tab = false;
    bool blank = false;
};

// Of a character from U+0080 to U+FFFF (as decoded): 0 not weighed yet, 1 not lone, 2 + its columns.
std::array<std::atomic<std::uint8_t>, 0x10000> g_lone_kinds{};

[[gnu::noinline]] std::uint8_t weigh_lone(char32_t code, std::string_view bytes) {
    std::atomic<std::uint8_t>& slot = g_lone_kinds[code];
    std::uint8_t kind = 0;
    {
        const bool control = code <= 0x9F;  // C1: drawn as U+FFFD
        const auto drawn = static_cast<utf8proc_int32_t>(control ? 0xFFFD : code);
        const int boundclass = utf8proc_get_property(drawn)->boundclass;
        const bool alone = boundclass == UTF8PROC_BOUNDCLASS_OTHER || boundclass == UTF8PROC_BOUNDCLASS_CONTROL ||
                           boundclass == UTF8PROC_BOUNDCLASS_LV || boundclass == UTF8PROC_BOUNDCLASS_LVT;
        const std::size_t columns = cluster_columns(Grapheme{bytes, {}}, 0, 0);
        kind = alone && columns <= 2 ? static_cast<std::uint8_t>(2 + columns) : 1;
        slot.store(kind, std::memory_order_relaxed);
    }
    return kind;
}

std::uint8_t lone_kind(char32_t code, std::string_view bytes) {
    const std::uint8_t kind = g_lone_kinds[code].load(std::memory_order_relaxed);
    return kind != 0 ? kind : weigh_lone(code, bytes);
}

// The lone character at `pos` in `text`, if there is one.
[[gnu::always_inline]] inline Lone lone_at(std::string_view text, std::size_t pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
        return byte == '\t' ? Lone{1, 0, true, false} : Lone{1, 1, false, byte == ' '};
    }
    if (byte < 0xC2 || byte > 0xF4) {
        return Lone{1, 1, false, false};  // a byte that begins no character
    }
    const auto continuation = [&](std::size_t at, unsigned char low, unsigned char high) {
        if (at >= text.size()) {
            return false;
        }
        const auto next = static_cast<unsigned char>(text[at]);
        return next >= low && next <= high;
    };
    char32_t code = 0;
    std::size_t length = 0;
    if (byte <= 0xDF) {
        if (!continuation(pos + 1, 0x80, 0xBF)) {
            return {};
        }
        code = (char32_t{byte} & 0x1F) << 6 | (static_cast<unsigned char>(text[pos + 1]) & 0x3F);
        length = 2;
    } else if (byte <= 0xEF) {
        if (!continuation(pos + 1, byte == 0xE0 ? 0xA0 : 0x80, byte == 0xED ? 0x9F : 0xBF) ||
            !continuation(pos + 2, 0x80, 0xBF)) {
            return {};
        }
        code = (char32_t{byte} & 0x0F) << 12 | (char32_t{static_cast<unsigned char>(text[pos + 1])} & 0x3F) << 6 |
               (static_cast<unsigned char>(text[pos + 2]) & 0x3F);
        length = 3;
    } else {
        return {};
    }
    const std::uint8_t kind = lone_kind(code, text.substr(pos, length));
    if (kind == 1) {
        return {};
    }
    return Lone{static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(kind - 2), false, false};
}

// Bytes a grapheme cursor may have read past the end of the cluster it returned, to see that the
// cluster ends there: one character.
constexpr std::size_t kLookahead = 4;

// The grapheme clusters of a line in order, each with its span's style and its width, read one at a
// time; each span is split on its own. Copies are independent positions in the line. Offsets count the
// line's bytes, its spans one after another.
class PieceCursor {
public:
    // From the cluster that begins `offset` bytes into the line (the start of a row laid out before);
    // `furthest`, when given, is raised to the bytes read so far, copies included.
    explicit PieceCursor(const LineView& line, std::size_t offset = 0, std::size_t* furthest = nullptr)
        : m_line(&line), m_graphemes(std::string_view()), m_furthest(furthest) {
        while (m_span < line.spans.size() && offset >= m_base + span_size(line.spans[m_span]) &&
               !(offset == m_base + span_size(line.spans[m_span]) && m_span + 1 == line.spans.size())) {
            m_base += span_size(line.spans[m_span]);
            ++m_span;
        }
        if (m_span < line.spans.size()) {
            start_span(offset - m_base);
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
    // Where the piece begins in the line (the line's size at the end).
    std::size_t offset() const { return m_offset; }
    // Pieces passed since the cursor was made.
    std::size_t index() const { return m_index; }
    void advance() {
        ++m_index;
        load();
    }
    // The bytes from where the piece begins to the end of the part of its span (`text` or `more`)
    // they are in.
    std::string_view part_ahead() const {
        const SpanView& span = m_line->spans[m_span];
        const std::size_t within = m_offset - m_base;
        return within < span.text.size() ? span.text.substr(within) : span.more.substr(within - span.text.size());
    }
    // To the piece that begins `offset` bytes into the line and is numbered `index`: a piece with a
    // cluster boundary before it, each piece between here and there a lone character.
    void jump(std::size_t offset, std::size_t index) {
        *this = PieceCursor(*m_line, offset, m_furthest);
        m_index = index;
    }

private:
    void start_span(std::size_t within) {
        const SpanView& span = m_line->spans[m_span];
        m_skipped = within;
        m_graphemes = within < span.text.size()
                          ? GraphemeCursor(span.text.substr(within), span.more, GraphemeCursor::Controls::AsDrawn)
                          : GraphemeCursor(span.more.substr(within - span.text.size()), {},
                                           GraphemeCursor::Controls::AsDrawn);
    }

    void load() {
        while (m_span < m_line->spans.size()) {
            m_offset = m_base + m_skipped + m_graphemes.position();
            const Grapheme grapheme = m_graphemes.next();
            if (!grapheme.empty()) {
                if (m_furthest != nullptr) {
                    *m_furthest = std::max(*m_furthest, m_offset + grapheme.size());
                }
                const bool tab = is_tab(grapheme);
                const std::size_t width = tab ? 0 : cluster_columns(grapheme, 0, 0);
                const bool blank = grapheme.first == " " && grapheme.second.empty();
                m_piece = Piece{grapheme, &m_line->spans[m_span].style, width, blank, tab};
                return;
            }
            m_base += span_size(m_line->spans[m_span]);
            if (++m_span < m_line->spans.size()) {
                start_span(0);
            }
        }
        m_offset = m_base;
    }

    const LineView* m_line;
    std::size_t m_span = 0;
    std::size_t m_base = 0;     // where the span begins in the line
    std::size_t m_skipped = 0;  // bytes of the span before where its cursor began
    GraphemeCursor m_graphemes;
    Piece m_piece{};
    std::size_t m_offset = 0;
    std::size_t m_index = 0;
    std::size_t* m_furthest;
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

// Takes into the row being measured (`used` columns and `zero_width` clusters of no width so far)
// the run of lone characters that begins at `end`'s piece, as far as the row has room: each as the
// piece-by-piece measure would take it, a blank remembered in `last_blank`. A character is taken only
// when the one after it is lone too (it holds nothing after it), so the last character of a part is
// left to the cursor. Answers whether any was taken; `end` is then at the first piece not taken.
bool take_lone_run(PieceCursor& end, std::uint16_t width, std::size_t& used, std::size_t& zero_width,
                   std::optional<PieceCursor>& last_blank) {
    const Piece& piece = end.piece();
    const std::string_view ahead = end.part_ahead();
    Lone lone = lone_at(ahead, 0);
    if (lone.length == 0 || lone.length != piece.grapheme.first.size() || !piece.grapheme.second.empty()) {
        return false;
    }
    static constexpr Grapheme kTab{"\t", {}};
    std::size_t pos = 0;
    std::size_t taken = 0;
    std::optional<std::pair<std::size_t, std::size_t>> blank;  // where in `ahead`, and as which piece
    while (pos + lone.length < ahead.size()) {
        if (lone.columns == 1 && !lone.blank && static_cast<unsigned char>(ahead[pos]) >= 0x21 &&
            static_cast<unsigned char>(ahead[pos]) < 0x7F) {
            // Printable ASCII followed by ASCII, the common case, taken in a tight loop: one column each.
            const std::size_t room = width - std::min<std::size_t>(used, width);
            std::size_t run = 0;
            while (run < room && pos + run + 1 < ahead.size()) {
                const auto byte = static_cast<unsigned char>(ahead[pos + run]);
                if (byte < 0x20 || byte >= 0x7F || static_cast<unsigned char>(ahead[pos + run + 1]) >= 0x80) {
                    break;
                }
                if (byte == ' ') {
                    blank = {pos + run, taken + run};
                }
                ++run;
            }
            if (run > 0) {
                used += run;
                taken += run;
                pos += run;
                lone = lone_at(ahead, pos);
                continue;
            }
        }
        const std::size_t next = pos + lone.length;
        // The same character again (a run of one script, of U+200B) is the same lone character.
        const bool again = lone.length > 1 && next + lone.length <= ahead.size() && ahead[next] == ahead[pos] &&
                           ahead[next + 1] == ahead[pos + 1] && (lone.length == 2 || ahead[next + 2] == ahead[pos + 2]);
        const Lone after = again ? lone : lone_at(ahead, next);
        if (after.length == 0) {
            break;
        }
        const std::size_t columns =
            lone.tab ? cluster_columns(kTab, used, used < width ? width - used : 0) : lone.columns;
        if (used + columns > width || (columns == 0 && zero_width == kZeroWidthPerRow)) {
            break;
        }
        zero_width += columns == 0 ? 1 : 0;
        if (lone.blank) {
            blank = {pos, taken};
        }
        used += columns;
        ++taken;
        pos += lone.length;
        lone = after;
    }
    if (taken == 0) {
        return false;
    }
    const std::size_t offset = end.offset();
    const std::size_t index = end.index();
    if (blank) {
        last_blank = end;
        last_blank->jump(offset + blank->first, index + blank->second);
    }
    end.jump(offset + pos, index + taken);
    return true;
}

// Hands each row of a line wrapped to `width` columns, from `begin` on, to `row` (the row's first piece
// and the number of the piece after its last) until `row` answers false; answers false then. Breaks at
// the last blank that lets the next word start a row, a word longer than the row is broken, and the
// blanks where a row was broken are not carried to the next. A row takes its columns and at most
// `kZeroWidthPerRow` clusters of no width. A line without text is one empty row. Only the pieces up to
// the last row asked for are read. `row_start` is told where each row after the first begins, before
// the row is laid out.
//
// `reached_last`, when given, is set when the line's last piece was looked at: rows ended before it
// do not depend on what a line cut short would have after it.
template <class Row, class RowStart>
bool wrap_rows(PieceCursor begin, std::uint16_t width, Row row, RowStart row_start, bool* reached_last = nullptr) {
    if (width == 0) {
        return true;
    }
    const auto look = [&](const PieceCursor& at) {
        if (reached_last != nullptr && at.at_last()) {
            *reached_last = true;
        }
    };
    look(begin);
    if (begin.at_end()) {
        return row(begin, begin.index());
    }
    bool first = true;
    while (!begin.at_end()) {
        if (!first) {
            row_start(begin);
        }
        first = false;
        std::size_t used = 0;
        std::size_t zero_width = 0;
        PieceCursor end = begin;
        std::optional<PieceCursor> last_blank;
        while (!end.at_end()) {
            if (take_lone_run(end, width, used, zero_width, last_blank)) {
                look(end);
                continue;
            }
            const std::size_t columns = end.piece().columns(used, width);
            if (used + columns > width || (columns == 0 && zero_width == kZeroWidthPerRow)) {
                break;
            }
            zero_width += columns == 0 ? 1 : 0;
            if (end.piece().blank) {
                last_blank = end;
            }
            used += columns;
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
// Where each row of each line starts is kept in a memo: rows above the offset that the memo knows
// are skipped without being measured again.
class RowPainter {
public:
    RowPainter(const Rect& area, std::uint16_t scroll, Alignment alignment, WrapMemo* memo)
        : m_area(area), m_scroll(scroll), m_alignment(alignment), m_memo(memo != nullptr ? memo : &m_own_memo) {}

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
        WrapMemo::LineRecord& record = m_memo->record(m_line, line, m_area.width);
        const std::size_t size = line_size(line);
        if (record.complete && m_memo->same_line() && m_row + record.starts.size() <= m_scroll) {
            m_row += record.starts.size();  // every row above the offset
            ++m_line;
            return Wanted::Next;
        }
        const std::size_t row_before = m_row;
        const std::size_t shown_before = m_shown.size();
        const std::size_t built_before = m_built.size();
        // From the last row known to start at or above the offset.
        std::size_t in_line = 0;
        if (m_row < m_scroll) {
            in_line = std::min(std::size_t{m_scroll} - m_row, m_memo->usable_starts() - 1);
        }
        m_row += in_line;
        std::size_t furthest = 0;
        const PieceCursor start(line, record.starts[in_line].offset, &furthest);
        bool reached_last = false;
        bool any = false;
        const bool whole = wrap_rows(
            start, m_area.width,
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
                ++in_line;
                return !full();
            },
            [&](const PieceCursor& begin) {
                // A start found from bytes past the end of a line cut short may move once the line comes
                // longer: it is not kept.
                const std::size_t settled_by = furthest + kLookahead;
                if (in_line == record.starts.size() && (!line.cut || settled_by <= size)) {
                    record.starts.push_back({begin.offset(), settled_by});
                }
            },
            &reached_last);
        if (line.cut && (whole || reached_last || !any)) {
            m_row = row_before;
            m_shown.resize(shown_before);
            m_built.resize(built_before);
            return Wanted::Longer;
        }
        if (whole && !line.cut && in_line == record.starts.size()) {
            record.complete = true;
        }
        ++m_line;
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
    WrapMemo m_own_memo;
    WrapMemo* m_memo;
    std::size_t m_line = 0;               // lines wrapped so far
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
    wrap_rows(
        PieceCursor(view), width,
        [&](const PieceCursor& begin, std::size_t end) {
            rows.push_back(line_of(begin, end, line.style));
            return true;
        },
        [](const PieceCursor&) {});
    return rows;
}

std::size_t common_prefix_size(std::string_view a, std::string_view b) {
    const std::size_t size = std::min(a.size(), b.size());
    // Compared a block at a time, the bytes only within the block that differs: the texts are mostly alike.
    constexpr std::size_t kBlock = 64 * 1024;
    for (std::size_t alike = 0; alike < size; alike += kBlock) {
        const std::size_t length = std::min(kBlock, size - alike);
        if (std::memcmp(a.data() + alike, b.data() + alike, length) != 0) {
            const auto from = a.begin() + static_cast<std::ptrdiff_t>(alike);
            return alike + static_cast<std::size_t>(
                               std::mismatch(from, from + static_cast<std::ptrdiff_t>(length),
                                             b.begin() + static_cast<std::ptrdiff_t>(alike))
                                   .first -
                               from);
        }
    }
    return size;
}

namespace {

// How many bytes from the start the line and `bytes` have alike (at most the shorter of the two).
std::size_t bytes_alike(const LineView& line, std::string_view bytes) {
    std::size_t alike = 0;
    for (const SpanView& span : line.spans) {
        for (const std::string_view part : {span.text, span.more}) {
            const std::size_t same = common_prefix_size(part, bytes.substr(alike));
            alike += same;
            if (same < part.size()) {
                return alike;
            }
        }
    }
    return alike;
}

}  // namespace

WrapMemo::LineRecord& WrapMemo::record(std::size_t index, const LineView& line, std::uint16_t width) {
    if (width != m_width) {
        m_width = width;
        m_lines.clear();
    }
    if (index >= m_lines.size()) {
        m_lines.resize(index + 1);
    }
    LineRecord& record = m_lines[index];
    const std::size_t size = line_size(line);
    // Spans are split on their own: a line whose spans (the last aside, which a cut shortens) are not
    // the same sizes is another line.
    bool shaped_alike = record.span_sizes.size() == line.spans.size();
    for (std::size_t i = 0; shaped_alike && i + 1 < line.spans.size(); ++i) {
        shaped_alike = record.span_sizes[i] == span_size(line.spans[i]);
    }
    const std::size_t alike = shaped_alike ? bytes_alike(line, record.bytes) : 0;
    const std::size_t overlap = std::min(size, record.bytes.size());
    m_same = shaped_alike && alike == size && size == record.bytes.size() && record.whole && !line.cut;
    if (m_same) {
        m_usable = record.starts.size();
        return record;
    }
    // A line cut short within what the record holds, alike so far, leaves the record as it is. Else the
    // record becomes this line's, keeping the starts found from bytes that are still the same (found
    // without reaching the end of the line: a start found at the end of a line that now goes on, or
    // past the end of one that is now shorter, is found again).
    if (!shaped_alike || alike < overlap || size > record.bytes.size() || !line.cut) {
        std::size_t kept = 1;
        while (kept < record.starts.size() && record.starts[kept].settled_by <= alike) {
            ++kept;
        }
        record.starts.resize(kept);
        record.complete = false;
        record.span_sizes.clear();
        // The bytes alike are kept, the rest copied: a line asked for longer is not copied again whole.
        record.bytes.resize(alike);
        std::size_t copied = 0;
        for (const SpanView& span : line.spans) {
            record.span_sizes.push_back(span_size(span));
            for (const std::string_view part : {span.text, span.more}) {
                if (copied + part.size() > alike) {
                    const std::size_t from = alike > copied ? alike - copied : 0;
                    record.bytes.append(part.substr(from));
                }
                copied += part.size();
            }
        }
        record.whole = !line.cut;
    }
    // A line cut short uses the starts found within it.
    m_usable = 1;
    while (m_usable < record.starts.size() && (!line.cut || record.starts[m_usable].settled_by <= size)) {
        ++m_usable;
    }
    return record;
}

void Paragraph::render(Buffer& buffer, const Rect& area) const {
    const Rect text_area = render_frame(buffer, area, style, block);
    if (text_area.area() == 0) {
        return;
    }
    RowPainter painter(text_area, scroll, alignment, nullptr);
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
    RowPainter painter(text_area, scroll, alignment, memo);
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
