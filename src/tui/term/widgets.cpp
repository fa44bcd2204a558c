#include "tui/term/widgets.h"

#include <endian.h>
#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <deque>
#include <optional>
#include <utility>

#include "core/output/terminal_text.h"
#include "core/output/unicode_text.h"

namespace tolv::tui {
namespace {

struct Piece {
    Grapheme grapheme;
    const Style* style;
    std::size_t width;  // of any cluster but a tab, whose width depends on where it falls
    bool blank;
    bool tab;
    std::size_t chars;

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

// Of a character from U+0080 to U+FFFF (as decoded), what `lone_at` answers for it, as its bytes: 0
// not weighed yet; not lone, a length of 0 (and 1 column, so that it is not 0).
std::array<std::atomic<std::uint32_t>, 0x10000> g_lone_of{};

[[gnu::noinline]] Lone weigh_lone(char32_t code, std::string_view bytes) {
    const bool control = code <= 0x9F;  // C1: drawn as U+FFFD
    const auto drawn = static_cast<utf8proc_int32_t>(control ? 0xFFFD : code);
    const int boundclass = utf8proc_get_property(drawn)->boundclass;
    const bool alone = boundclass == UTF8PROC_BOUNDCLASS_OTHER || boundclass == UTF8PROC_BOUNDCLASS_CONTROL ||
                       boundclass == UTF8PROC_BOUNDCLASS_LV || boundclass == UTF8PROC_BOUNDCLASS_LVT;
    const std::size_t columns = cluster_columns(Grapheme{bytes, {}}, 0, 0);
    const Lone lone = alone && columns <= 2 ? Lone{static_cast<std::uint8_t>(bytes.size()),
                                                   static_cast<std::uint8_t>(columns), false, false}
                                            : Lone{0, 1, false, false};
    g_lone_of[code].store(std::bit_cast<std::uint32_t>(lone), std::memory_order_relaxed);
    return lone;
}

// The character `code`, whose bytes are the `length` from `pos` in `text`, as a lone one (of length 0
// when it is none).
[[gnu::always_inline]] inline Lone lone_of(char32_t code, std::string_view text, std::size_t pos, std::size_t length) {
    const std::uint32_t known = g_lone_of[code].load(std::memory_order_relaxed);
    return known != 0 ? std::bit_cast<Lone>(known) : weigh_lone(code, text.substr(pos, length));
}

// What a byte is when it is a character alone: ASCII, or a byte that begins no character (drawn as
// U+FFFD). None for the first byte of a longer character.
constexpr std::array<Lone, 256> kByteAlone = [] {
    std::array<Lone, 256> alone{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
        if (byte < 0xC2 || byte > 0xF4) {
            alone[byte] = Lone{1, 1, false, byte == ' '};
        }
    }
    alone['\t'] = Lone{1, 0, true, false};
    return alone;
}();

// The lone character at `pos` in `text`, if there is one.
[[gnu::always_inline]] inline Lone lone_at(std::string_view text, std::size_t pos) {
    const auto byte_at = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char byte = byte_at(pos);
    if (kByteAlone[byte].length != 0) {
        return kByteAlone[byte];
    }
    if (pos + sizeof(std::uint32_t) <= text.size()) {
        // Characters of two and three bytes, decoded from one word: well formed when their bytes are
        // and they are neither an overlong form nor a surrogate.
        std::uint32_t word = 0;
        std::memcpy(&word, text.data() + pos, sizeof word);
        word = le32toh(word);
        if ((word & 0xC0F0) == 0x80E0 && (word & 0xC00000) == 0x800000) {
            const char32_t code = (word & 0x0F) << 12 | (word & 0x3F00) >> 2 | (word & 0x3F0000) >> 16;
            if (code >= 0x800 && (code & 0xF800) != 0xD800) {
                return lone_of(code, text, pos, 3);
            }
            return {};
        }
        if ((word & 0xC0E0) == 0x80C0 && byte >= 0xC2) {
            return lone_of((word & 0x1F) << 6 | (word & 0x3F00) >> 8, text, pos, 2);
        }
    }
    // Characters of four bytes are never lone; those of two or three are well formed when their
    // continuation bytes are, and they are neither an overlong form nor a surrogate.
    const std::size_t length = byte >= 0xE0 ? 3 : 2;
    if (byte >= 0xF0 || pos + length > text.size() || (byte_at(pos + 1) & 0xC0) != 0x80) {
        return {};
    }
    char32_t code = 0;
    if (length == 2) {
        code = (char32_t{byte} & 0x1F) << 6 | (byte_at(pos + 1) & 0x3F);
    } else {
        if ((byte_at(pos + 2) & 0xC0) != 0x80) {
            return {};
        }
        code = (char32_t{byte} & 0x0F) << 12 | (char32_t{byte_at(pos + 1)} & 0x3F) << 6 | (byte_at(pos + 2) & 0x3F);
        if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF)) {
            return {};
        }
    }
    return lone_of(code, text, pos, length);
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
    // Whether the bytes of `part_ahead` end where a cluster must end: at the end of their span, in a
    // line handed over whole.
    bool part_ends_clusters() const {
        const SpanView& span = m_line->spans[m_span];
        return !m_line->cut && (span.more.empty() || m_offset - m_base >= span.text.size());
    }
    // To the piece that begins `offset` bytes into the line and is numbered `index`: a piece with a
    // cluster boundary before it, each piece between here and there a lone character.
    void jump(std::size_t offset, std::size_t index) {
        if (m_furthest != nullptr) {
            *m_furthest = std::max(*m_furthest, offset);
        }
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

    // A lone character followed by another, or by an end where clusters end, is a piece of its own:
    // taken so without the cluster cursor, which then starts again after it.
    bool load_lone() {
        const std::string_view ahead = part_ahead();
        if (ahead.empty()) {
            return false;
        }
        const Lone lone = lone_at(ahead, 0);
        if (lone.length == 0 ||
            (lone.length < ahead.size() ? lone_at(ahead, lone.length).length == 0 : !part_ends_clusters())) {
            return false;
        }
        start_span(m_offset - m_base + lone.length);
        if (m_furthest != nullptr) {
            *m_furthest = std::max(*m_furthest, m_offset + lone.length);
        }
        m_piece = Piece{Grapheme{ahead.substr(0, lone.length), {}},
                        &m_line->spans[m_span].style,
                        lone.columns,
                        lone.blank,
                        lone.tab,
                        1};
        return true;
    }

    void load() {
        while (m_span < m_line->spans.size()) {
            m_offset = m_base + m_skipped + m_graphemes.position();
            if (load_lone()) {
                return;
            }
            const Grapheme grapheme = m_graphemes.next();
            if (!grapheme.empty()) {
                if (m_furthest != nullptr) {
                    *m_furthest = std::max(*m_furthest, m_offset + grapheme.size());
                }
                const bool tab = is_tab(grapheme);
                // The same cluster as the piece before (a long cluster cut in pieces) is not measured again.
                const bool again = grapheme.first.size() > 1 && grapheme.second.empty() &&
                                   m_piece.grapheme.second.empty() && grapheme.first == m_piece.grapheme.first;
                const std::size_t width = tab ? 0 : again ? m_piece.width : cluster_columns(grapheme, 0, 0);
                const bool blank = grapheme.first == " " && grapheme.second.empty();
                m_piece = Piece{grapheme, &m_line->spans[m_span].style, width, blank, tab, m_graphemes.chars()};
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

// How many characters from `pos` on are printable ASCII followed by ASCII or by the end of a text that
// `ends_clusters` (so a cluster each, whatever comes after), at most `room`: the bytes are looked at
// eight at a time.
std::size_t printable_ascii_run(std::string_view text, std::size_t pos, std::size_t room, bool ends_clusters) {
    // Past `limit` the answer is `room` whatever the bytes are.
    const std::size_t limit = std::min(text.size(), pos + std::min(room, text.size()) + 1);
    const auto printable = [](unsigned char byte) { return byte >= 0x20 && byte < 0x7F; };
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    std::size_t end = pos;  // the first byte from `pos` that is not printable ASCII, or `limit`
    while (end + sizeof(std::uint64_t) <= limit) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + end, sizeof word);
        const std::uint64_t below = (word - kOnes * 0x20) & ~word & kHigh;  // some byte under 0x20
        const std::uint64_t above = ((word + kOnes) | word) & kHigh;        // some byte over 0x7E
        if ((below | above) != 0) {
            break;
        }
        end += sizeof word;
    }
    while (end < limit && printable(static_cast<unsigned char>(text[end]))) {
        ++end;
    }
    std::size_t run = end - pos;
    // The last one is taken only when an ASCII byte, or an end where clusters end, follows it.
    if (run > 0 &&
        (end == text.size() ? !ends_clusters : end < limit && static_cast<unsigned char>(text[end]) >= 0x80)) {
        --run;
    }
    return std::min(run, room);
}

// Whether every byte of the line is printable ASCII: one column each, a cluster each.
bool all_printable_ascii(const LineView& line) {
    for (const SpanView& span : line.spans) {
        for (const std::string_view part : {span.text, span.more}) {
            if (!part.empty() && printable_ascii_run(part, 0, part.size(), true) != part.size()) {
                return false;
            }
        }
    }
    return true;
}

// The last blank of the row being measured: a cursor at it, or, for one found inside a run of lone
// characters, where it lies (a cursor is made there only when the row breaks there, which most rows of
// a short line never do).
class LastBlank {
public:
    bool known() const { return m_cursor.has_value() || m_place.has_value(); }
    std::size_t index() const { return m_place ? m_place->second : m_cursor->index(); }
    void set(const PieceCursor& at) {
        m_cursor = at;
        m_place.reset();
    }
    // The piece `offset` bytes into the line, numbered `index`.
    void set(std::size_t offset, std::size_t index) {
        m_cursor.reset();
        m_place = {offset, index};
    }
    // A cursor at it, made from `any` cursor in the same line.
    PieceCursor cursor(const PieceCursor& any) const {
        if (m_cursor) {
            return *m_cursor;
        }
        PieceCursor at = any;
        at.jump(m_place->first, m_place->second);
        return at;
    }

private:
    std::optional<PieceCursor> m_cursor;
    std::optional<std::pair<std::size_t, std::size_t>> m_place;
};

// Takes into the row being measured (`used` columns and `zero_width` characters of no width so far)
// the run of lone characters that begins at `end`'s piece, as far as the row has room: each as the
// piece-by-piece measure would take it, a blank remembered in `last_blank`. A character is taken only
// when the one after it is lone too (it holds nothing after it), or when it ends a part whose end ends
// clusters; else the last character of a part is left to the cursor. Answers whether any was taken;
// `end` is then at the first piece not taken.
bool take_lone_run(PieceCursor& end, std::uint16_t width, std::size_t& row_used, std::size_t& row_zero_width,
                   LastBlank& last_blank) {
    // Counted in locals, which the loops keep in registers, and handed back once.
    std::size_t used = row_used;
    std::size_t zero_width = row_zero_width;
    const Piece& piece = end.piece();
    const std::string_view ahead = end.part_ahead();
    Lone lone = lone_at(ahead, 0);
    if (lone.length == 0 || lone.length != piece.grapheme.first.size() || !piece.grapheme.second.empty()) {
        return false;
    }
    const bool ends_clusters = end.part_ends_clusters();
    const std::size_t size = ahead.size();
    std::size_t pos = 0;
    std::size_t taken = 0;
    std::optional<std::pair<std::size_t, std::size_t>> blank;  // where in `ahead`, and as which piece
    const auto printable = [&](std::size_t at) {
        return at < size && static_cast<unsigned char>(ahead[at]) >= 0x21 &&
               static_cast<unsigned char>(ahead[at]) < 0x7F;
    };
    // Whether what follows at `next` lets the character before it be taken: a lone character (then in
    // `after`), or the end of a part that ends clusters (then `after` is none).
    const auto followed_alone = [&](std::size_t next, Lone& after) {
        if (next < size) {
            after = lone_at(ahead, next);
            return after.length != 0;
        }
        after = Lone{};
        return ends_clusters;
    };
    for (;;) {
        // `lone` is the character at `pos`.
        if (printable(pos) && printable(pos + 1)) {
            // Printable ASCII followed by ASCII, the common case, taken a word at a time: one column each.
            const std::size_t run =
                printable_ascii_run(ahead, pos, width - std::min<std::size_t>(used, width), ends_clusters);
            if (run > 0) {
                if (const void* space = memrchr(ahead.data() + pos, ' ', run)) {
                    const auto at = static_cast<std::size_t>(static_cast<const char*>(space) - ahead.data());
                    blank = {at, taken + (at - pos)};
                }
                used += run;
                taken += run;
                pos += run;
                if (pos == size) {
                    break;
                }
                lone = lone_at(ahead, pos);
                continue;
            }
        }
        if (lone.length == 1 && !lone.tab) {
            // Bytes that are characters alone (ASCII, controls, bytes that begin no character), one
            // column each, taken a byte at a time until a tab or a longer character, left to the loop
            // after this one.
            bool full = false;
            while (pos + 1 < size) {
                const Lone after = kByteAlone[static_cast<unsigned char>(ahead[pos + 1])];
                if (after.length == 0) {
                    break;
                }
                if (used + 1 > width) {
                    full = true;
                    break;
                }
                if (lone.blank) {
                    blank = {pos, taken};
                }
                ++used;
                ++taken;
                ++pos;
                lone = after;
                if (lone.tab) {
                    break;
                }
            }
            if (full) {
                break;
            }
        }
        if (lone.length == 3) {
            // Characters of three bytes after one another, the most common past ASCII (CJK, the
            // scripts of India and South-East Asia, U+200B), each decoded from one word straight to
            // the table; anything else (an end, a character not weighed yet or not lone, a row
            // that is full) is left to the loop after this one.
            std::size_t columns = lone.columns;
            while (pos + 3 + sizeof(std::uint32_t) <= size) {
                std::uint32_t word = 0;
                std::memcpy(&word, ahead.data() + pos + 3, sizeof word);
                word = le32toh(word);
                if ((word & 0xC0C0F0) != 0x8080E0) {
                    break;
                }
                const char32_t code = (word & 0x0F) << 12 | (word & 0x3F00) >> 2 | (word & 0x3F0000) >> 16;
                if (code < 0x800 || (code & 0xF800) == 0xD800) {
                    break;
                }
                const Lone after = std::bit_cast<Lone>(g_lone_of[code].load(std::memory_order_relaxed));
                if (after.length == 0 || used + columns > width || (columns == 0 && zero_width == kZeroWidthPerRow)) {
                    break;
                }
                zero_width += columns == 0 ? 1 : 0;
                used += columns;
                ++taken;
                pos += 3;
                columns = after.columns;
            }
            lone = Lone{3, static_cast<std::uint8_t>(columns), false, false};
        }
        if (lone.length > 1) {
            // Characters of two or three bytes (another script's letters, CJK, U+200B), the next case
            // in number, in a loop of their own: no tab, no blank, each weighed in the table once.
            for (;;) {
                const std::size_t next = pos + lone.length;
                Lone after;
                if (!followed_alone(next, after) || used + lone.columns > width ||
                    (lone.columns == 0 && zero_width == kZeroWidthPerRow)) {
                    break;
                }
                zero_width += lone.columns == 0 ? 1 : 0;
                used += lone.columns;
                ++taken;
                pos = next;
                lone = after;
                if (lone.length < 2) {
                    break;
                }
            }
            if (lone.length != 1 || pos == size) {
                break;  // the row, the run or the part ends here
            }
            continue;
        }
        const std::size_t next = pos + lone.length;
        Lone after;
        if (!followed_alone(next, after)) {
            break;
        }
        std::size_t columns = lone.columns;
        if (lone.tab) [[unlikely]] {
            // To the next stop, never past the row's end (as `cluster_columns` measures a tab).
            columns = kTabStop - used % kTabStop;
            if (used < width) {
                columns = std::min<std::size_t>(columns, width - used);
            }
        }
        if (used + columns > width) {
            break;
        }
        if (columns == 0) [[unlikely]] {
            if (zero_width == kZeroWidthPerRow) {
                break;
            }
            ++zero_width;
        }
        if (lone.blank) [[unlikely]] {
            blank = {pos, taken};
        }
        used += columns;
        ++taken;
        pos = next;
        if (pos == size) {
            break;
        }
        lone = after;
    }
    if (taken == 0) {
        return false;
    }
    const std::size_t offset = end.offset();
    const std::size_t index = end.index();
    if (blank) {
        last_blank.set(offset + blank->first, index + blank->second);
    }
    end.jump(offset + pos, index + taken);
    row_used = used;
    row_zero_width = zero_width;
    return true;
}

// Hands each row of a line wrapped to `width` columns, from `begin` on, to `row` (the row's first piece
// and the number of the piece after its last) until `row` answers false; answers false then. Breaks at
// the last blank that lets the next word start a row, a word longer than the row is broken, and the
// blanks where a row was broken are not carried to the next. A row takes its columns and at most
// `kZeroWidthPerRow` characters in clusters of no width. A line without text is one empty row. Only the
// pieces up to the last row asked for are read. `row_start` is told where each row after the first
// begins, before the row is laid out.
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
        LastBlank last_blank;
        while (!end.at_end()) {
            // A lone character is at most three bytes and alone in its cluster: a longer cluster (a
            // letter and its marks) goes to the piece-by-piece measure without a look at its bytes.
            const Grapheme& cluster = end.piece().grapheme;
            if (cluster.first.size() <= 3 && cluster.second.empty() &&
                take_lone_run(end, width, used, zero_width, last_blank)) {
                look(end);
                continue;
            }
            const std::size_t columns = end.piece().columns(used, width);
            const std::size_t zero = columns == 0 ? end.piece().chars : 0;
            if (used + columns > width || zero_width + zero > kZeroWidthPerRow) {
                break;
            }
            zero_width += zero;
            if (end.piece().blank) {
                last_blank.set(end);
            }
            used += columns;
            end.advance();
            look(end);
        }
        if (end.index() == begin.index()) {
            end.advance();  // a character wider than the row still moves the text on
            look(end);
        } else if (!end.at_end() && !end.piece().blank && last_blank.known() && last_blank.index() > begin.index()) {
            end = last_blank.cursor(end);  // break before the word that does not fit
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
        const std::size_t size = line_size(line);
        if (m_row < m_scroll && !line.cut && size <= m_area.width && all_printable_ascii(line)) {
            // Above the offset, a line of printable ASCII no wider than a row (most lines of prose) is
            // one row: counted, not laid out, and nothing kept of it (it is counted so again as fast as
            // it could be checked against a copy).
            ++m_row;
            ++m_line;
            return Wanted::Next;
        }
        WrapMemo::LineRecord& record = m_memo->record(m_line, line, m_area.width);
        // A line cut short where an earlier frame had it longer, alike so far, and found a row start that
        // this cut does not reach among the rows the pane shows: laid out, it would only end in asking for
        // it longer, so it is asked for longer at once.
        if (line.cut && m_memo->usable_starts() < record.starts.size() &&
            std::size_t{m_scroll} + m_area.height - m_row >= m_memo->usable_starts()) {
            return Wanted::Longer;
        }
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

std::size_t WrapMemo::HeldBytes::alike(const LineView& line) const {
    std::size_t alike = 0;
    std::size_t index = 0;
    std::size_t in_block = 0;
    for (const SpanView& span : line.spans) {
        for (std::string_view part : {span.text, span.more}) {
            while (!part.empty()) {
                if (index == blocks()) {
                    return alike;
                }
                const std::string_view held = std::string_view(block(index)).substr(in_block);
                const std::size_t same = common_prefix_size(part, held);
                alike += same;
                if (same < std::min(part.size(), held.size())) {
                    return alike;
                }
                part.remove_prefix(same);
                in_block += same;
                if (in_block == block(index).size()) {
                    ++index;
                    in_block = 0;
                }
            }
        }
    }
    return alike;
}

void WrapMemo::HeldBytes::truncate(std::size_t size) {
    std::size_t before = 0;  // bytes in the blocks before the one looked at
    for (std::size_t index = 0; index < blocks(); ++index) {
        if (size <= before + block(index).size()) {
            block(index).resize(size - before);
            // The blocks after it go, and it too when it keeps nothing (the first stays).
            m_more.resize(size > before || index == 0 ? index : index - 1);
            m_size = std::min(m_size, size);
            return;
        }
        before += block(index).size();
    }
}

void WrapMemo::HeldBytes::append(std::string_view bytes) {
    m_size += bytes.size();
    while (!bytes.empty()) {
        std::string* last = &block(blocks() - 1);
        if (last->empty() || last->size() == last->capacity()) {
            if (!last->empty()) {
                last = &m_more.emplace_back();
            }
            last->reserve(std::max(bytes.size(), m_size - bytes.size()));
        }
        const std::size_t taken = std::min(bytes.size(), last->capacity() - last->size());
        last->append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
    }
}

WrapMemo::LineRecord& WrapMemo::record(std::size_t index, const LineView& line, std::uint16_t width) {
    if (width != m_width) {
        // Another width: every row is found again, but the copies of the lines stay (they are what
        // the lines are, whatever the width), so a frame after a resize copies nothing again.
        m_width = width;
        for (const std::unique_ptr<LineRecord>& kept : m_lines) {
            if (kept) {
                kept->starts.resize(1);
                kept->complete = false;
            }
        }
    }
    if (index >= m_lines.size()) {
        m_lines.resize(index + 1);
    }
    if (!m_lines[index]) {
        m_lines[index] = std::make_unique<LineRecord>();
    }
    LineRecord& record = *m_lines[index];
    const std::size_t size = line_size(line);
    // Spans are split on their own: a line whose spans (the last aside, which a cut shortens) are not
    // the same sizes is another line.
    bool shaped_alike = record.span_count == line.spans.size();
    for (std::size_t i = 0; shaped_alike && i + 1 < line.spans.size(); ++i) {
        shaped_alike = record.span_sizes[i] == span_size(line.spans[i]);
    }
    const std::size_t alike = shaped_alike ? record.bytes.alike(line) : 0;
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
        record.span_count = line.spans.size();
        record.span_sizes.clear();
        // The bytes alike are kept, the rest copied: a line asked for longer is not copied again whole.
        record.bytes.truncate(alike);
        std::size_t copied = 0;
        for (const SpanView& span : line.spans) {
            if (record.span_sizes.size() + 1 < line.spans.size()) {
                record.span_sizes.push_back(span_size(span));
            }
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
