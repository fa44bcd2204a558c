// Tables: layout and borders, and the tables and cells handlers make.
#include "core/output/table.h"

#include <algorithm>
#include <numeric>
#include <ostream>
#include <sstream>

#include "core/output/style.h"
#include "core/output/terminal_text.h"
#include "core/output/text_out.h"
#include "core/streams.h"

namespace tolv {
namespace {

// The frame: the top and bottom lines, the header line, and the side borders.
constexpr std::string_view kTopLeft = "┌";
constexpr std::string_view kTopRight = "┐";
constexpr std::string_view kBottomLeft = "└";
constexpr std::string_view kBottomRight = "┘";
constexpr std::string_view kHorizontal = "─";
constexpr std::string_view kHeaderLeft = "╞";
constexpr std::string_view kHeaderLine = "═";
constexpr std::string_view kHeaderRight = "╡";
constexpr std::string_view kVertical = "│";
constexpr std::size_t kPadding = 1;  // blanks on each side of a cell

// One cell split into its lines, already cleaned for the terminal.
struct PreparedCell {
    // Holds at least one line after `prepare`, even for an empty cell.
    std::vector<std::string> lines;
    TextStyle style;
};
using PreparedRow = std::vector<PreparedCell>;

// Splits at each line feed and keeps empty lines: "a\nb" gives two lines, "a\n" gives "a" and "",
// and an empty text gives one empty line. The text is cleaned before the split, so the measuring
// and the printing pass of `Table::write` work on the same lines.
PreparedCell prepare(const Cell& cell) {
    PreparedCell prepared{{}, cell.style};
    const std::string clean = sanitize_for_terminal(cell.text);
    std::size_t start = 0;
    while (true) {
        const auto end = clean.find('\n', start);
        prepared.lines.push_back(clean.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return prepared;
}

// Repeats a whole string rather than a char because the frame pieces take several bytes in UTF-8:
// three "─" are nine bytes but three columns.
std::string repeat(std::string_view piece, std::size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// Widths that fit `available` columns of content: columns no wider than an equal share keep their
// natural width; the rest share what is left equally (leftmost columns take the remainder), at
// least one column each.
std::vector<std::size_t> fit_widths(const std::vector<std::size_t>& natural, std::size_t available) {
    const std::size_t total = std::accumulate(natural.begin(), natural.end(), std::size_t{0});
    if (total <= available || natural.empty()) {
        return natural;
    }
    std::vector<std::size_t> widths(natural.size(), 0);
    std::vector<bool> settled(natural.size(), false);
    std::size_t remaining = available;
    std::size_t open = natural.size();
    bool changed = true;
    // Each pass settles the columns that fit the current share, which can only raise the share of
    // the others, so passes repeat until none settles. For natural widths 4, 30, 20 and 31
    // available, the share is 10 and the 4 settles; 27 are left for two columns, the share is 13
    // and nothing more settles.
    while (changed && open > 0) {
        changed = false;
        // Fixed for the whole pass: at most `open` columns of at most `share` each are taken off,
        // so `remaining` cannot drop below zero.
        const std::size_t share = remaining / open;
        for (std::size_t i = 0; i < natural.size(); ++i) {
            if (!settled[i] && natural[i] <= share) {
                settled[i] = true;
                widths[i] = natural[i];
                remaining -= natural[i];
                --open;
                changed = true;
            }
        }
    }
    if (open == 0) {
        return widths;
    }
    // In the example above, 27 over two columns gives a base of 13 and one extra, so the widths
    // become 4, 14 and 13, which add up to 31 again.
    const std::size_t base = remaining / open;
    std::size_t extra = remaining % open;
    for (std::size_t i = 0; i < natural.size(); ++i) {
        if (!settled[i]) {
            widths[i] = std::max<std::size_t>(1, base + (extra > 0 ? 1 : 0));
            if (extra > 0) {
                --extra;
            }
        }
    }
    return widths;
}

// Splits one word wider than `width` into pieces of at most `width` columns (a single grapheme
// wider than that stands alone).
std::vector<std::string> split_word(std::string_view word, std::size_t width) {
    std::vector<std::string> pieces;
    std::string current;
    std::size_t current_width = 0;
    for (const auto grapheme : split_graphemes(word)) {
        const std::size_t grapheme_width = display_width(grapheme);
        // The second condition keeps an empty piece from being stored when the very first grapheme
        // is already too wide.
        if (current_width + grapheme_width > width && !current.empty()) {
            pieces.push_back(std::move(current));
            current.clear();
            current_width = 0;
        }
        current += grapheme;
        current_width += grapheme_width;
    }
    if (!current.empty()) {
        pieces.push_back(std::move(current));
    }
    return pieces;
}

// Wraps one line to `width` columns at blanks; words wider than the column are split.
std::vector<std::string> wrap_line(const std::string& line, std::size_t width) {
    // A line that fits is returned untouched, with its leading and repeated blanks. Only lines
    // that are really wrapped have their blanks reduced to one between words.
    if (display_width(line) <= width) {
        return {line};
    }
    std::vector<std::string> wrapped;
    std::string current;
    std::size_t current_width = 0;
    // Stores the line being built, if any. The clear() after the move puts the string back into a
    // known empty state, since a moved-from string may hold anything.
    auto flush = [&] {
        if (!current.empty()) {
            wrapped.push_back(std::move(current));
            current.clear();
            current_width = 0;
        }
    };
    std::size_t start = 0;
    // After the last word `start` is one past the size, which ends the loop. A `start` equal to
    // the size, after a trailing blank, still yields a valid empty word.
    while (start <= line.size()) {
        auto end = line.find(' ', start);
        if (end == std::string::npos) {
            end = line.size();
        }
        const std::string_view word = std::string_view(line).substr(start, end - start);
        start = end + 1;
        // Leading, trailing and repeated blanks produce empty words.
        if (word.empty()) {
            continue;
        }
        const std::size_t word_width = display_width(word);
        if (word_width > width) {
            // The words gathered so far go out first, or the pieces of the long word would
            // overtake them.
            flush();
            auto pieces = split_word(word, width);
            for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
                wrapped.push_back(std::move(pieces[i]));
            }
            // The last piece stays open so that following words can join it: "abcdefgh ij" at
            // width 6 becomes "abcdef" and "gh ij". A word wider than the column is not empty, and
            // back() relies on that to have a piece.
            current = std::move(pieces.back());
            current_width = display_width(current);
        } else if (current.empty()) {
            current = word;
            current_width = word_width;
        } else if (current_width + 1 + word_width <= width) {
            current += ' ';
            current += word;
            current_width += 1 + word_width;
        } else {
            flush();
            current = word;
            current_width = word_width;
        }
    }
    flush();
    // A line of nothing but blanks has no words, yet must still take up one line in its cell.
    if (wrapped.empty()) {
        wrapped.emplace_back();
    }
    return wrapped;
}

// Wraps each existing line on its own, so line breaks from the cell's text survive. `widths` needs
// an entry for every cell of the row.
void wrap_row(PreparedRow& row, const std::vector<std::size_t>& widths) {
    for (std::size_t column = 0; column < row.size(); ++column) {
        std::vector<std::string> lines;
        for (const auto& line : row[column].lines) {
            auto wrapped = wrap_line(line, widths[column]);
            lines.insert(lines.end(), std::make_move_iterator(wrapped.begin()), std::make_move_iterator(wrapped.end()));
        }
        row[column].lines = std::move(lines);
    }
}

// Writes the lines of one row, each line after a line break of its own.
void write_row_lines(std::ostream& out, const PreparedRow& row, const std::vector<std::size_t>& widths, bool color) {
    // Starting at one makes a row without cells still print its side borders.
    std::size_t height = 1;
    for (const auto& cell : row) {
        height = std::max(height, cell.lines.size());
    }
    const std::string padding(kPadding, ' ');
    std::string line;
    for (std::size_t line_index = 0; line_index < height; ++line_index) {
        // The break comes first because the top border is written without one; this way the table
        // ends without a final line break.
        line = "\n";
        line += kVertical;
        for (std::size_t column = 0; column < widths.size(); ++column) {
            // Relies on the row having a cell for every width, which `prepare_row` in
            // `Table::write` ensures by filling up with empty cells.
            const auto& cell = row[column];
            const std::string text = line_index < cell.lines.size() ? cell.lines[line_index] : std::string();
            const std::size_t text_width = display_width(text);
            line += padding;
            // The width was taken before painting, since escape sequences take bytes but no
            // columns. Empty text is not painted, which avoids sequences around nothing.
            line += text.empty() ? text : paint_with(color, text, cell.style);
            // The check protects an unsigned subtraction: a two-column character in a column of
            // width one would otherwise ask for a huge number of blanks.
            line.append(widths[column] > text_width ? widths[column] - text_width : 0, ' ');
            line += padding;
        }
        line += kVertical;
        out << line;
    }
}

}  // namespace

Table::Table(std::vector<std::string> headers, TableLayout layout) : m_layout(layout) {
    m_header.reserve(headers.size());
    for (auto& header : headers) {
        m_header.emplace_back(std::move(header));
    }
}

// Rows may differ in length; `write` evens them out.
void Table::add_row(std::vector<Cell> cells) {
    m_rows.push_back(std::move(cells));
}

// Once a non-empty source is set, `for_each_row` uses it and passes over the added rows, while
// `row_count` goes on counting only the added ones.
void Table::set_rows(TableRows rows) {
    m_source = std::move(rows);
}

void Table::for_each_row(const std::function<void(const std::vector<Cell>&)>& take) const {
    if (m_source) {
        // The row handed over by the source is lent to `take` only for the duration of the call,
        // so `take` must not keep references to it.
        m_source([&](std::vector<Cell>&& cells) { take(cells); });
        return;
    }
    for (const auto& row : m_rows) {
        take(row);
    }
}

std::string Table::render() const {
    std::ostringstream text;
    write(text);
    return std::move(text).str();
}

// Goes over the rows twice, first to measure and then to print, and holds just one prepared row at
// a time. A source that gave wider or longer rows the second time would break the layout, as the
// widths are fixed by then.
void Table::write(std::ostream& out) const {
    // One pass over the rows finds both the number of columns and their widths (a missing cell is
    // empty and widens nothing).
    std::size_t columns = m_header.size();
    std::vector<std::size_t> widths(columns, 0);
    for_each_row([&](const std::vector<Cell>& cells) {
        columns = std::max(columns, cells.size());
        // `columns` only grows, so this never drops a width already measured; new columns start at
        // zero.
        widths.resize(columns, 0);
        for (std::size_t column = 0; column < cells.size(); ++column) {
            for (const auto& line : prepare(cells[column]).lines) {
                widths[column] = std::max(widths[column], display_width(line));
            }
        }
    });

    // Copies `columns`, so it must be created after the measuring pass has found the final number.
    auto prepare_row = [columns](const std::vector<Cell>& cells) {
        PreparedRow row;
        row.reserve(columns);
        for (std::size_t i = 0; i < columns; ++i) {
            row.push_back(prepare(i < cells.size() ? cells[i] : Cell()));
        }
        return row;
    };
    PreparedRow header = prepare_row(m_header);
    // The header row is plain whatever the caller's cells say.
    for (auto& cell : header) {
        cell.style = TextStyle{};
    }
    // The header is measured separately because the pass above sees only the data rows.
    for (std::size_t column = 0; column < header.size(); ++column) {
        for (const auto& line : header[column].lines) {
            widths[column] = std::max(widths[column], display_width(line));
        }
    }

    bool wrapped = false;
    if (m_layout.width > 0) {
        // Two side borders plus the padding of each column: three columns need 2 + 3 * 2 = 8, so a
        // width of 39 leaves 31 for content.
        const std::size_t frame = 2 + columns * 2 * kPadding;
        const std::size_t width = static_cast<std::size_t>(m_layout.width);
        // Avoids an unsigned underflow when the terminal is narrower than the frame alone.
        const std::size_t available = width > frame ? width - frame : 0;
        // Grants at least one column of content per table column, so on a very narrow terminal the
        // table comes out wider than the layout asks.
        const auto fitted = fit_widths(widths, std::max(available, columns));
        // Unchanged widths mean every line already fits, and the rows can skip wrapping. Otherwise
        // the header is wrapped here and each data row just before it is printed.
        if (fitted != widths) {
            widths = fitted;
            wrapped = true;
            wrap_row(header, widths);
        }
    }

    // Columns between the two corners: widths 4, 14 and 13 give 6 + 16 + 15 = 37, and the corners
    // bring the line to 39.
    std::size_t inner = 0;
    for (const auto width : widths) {
        inner += width + 2 * kPadding;
    }
    out << kTopLeft << repeat(kHorizontal, inner) << kTopRight;
    write_row_lines(out, header, widths, false);
    out << '\n' << kHeaderLeft << repeat(kHeaderLine, inner) << kHeaderRight;
    for_each_row([&](const std::vector<Cell>& cells) {
        PreparedRow row = prepare_row(cells);
        if (wrapped) {
            wrap_row(row, widths);
        }
        write_row_lines(out, row, widths, m_layout.color);
    });
    out << '\n' << kBottomLeft << repeat(kHorizontal, inner) << kBottomRight;
}

namespace {

// Drops the style here already, so the cell stays plain even in a table whose layout has colour
// on.
Cell styled_cell(const Streams& io, std::string text, const TextStyle& style) {
    return Cell(std::move(text), io.out_color ? style : TextStyle{});
}

}  // namespace

Table new_table(const Streams& io, std::vector<std::string> headers) {
    // A width of 0 is what switches wrapping off in `write`, so redirected output keeps each line
    // of a cell whole.
    return Table(std::move(headers), TableLayout{io.out_color, io.out_color ? io.out_width : 0});
}

Table new_table(const TextOut& out, std::vector<std::string> headers) {
    return Table(std::move(headers), TableLayout{out.color(), out.color() ? out.width() : 0});
}

Cell dim_cell(std::string text) {
    // Keeps its style whatever the stream; the table's layout decides when printing whether it is
    // applied.
    return Cell(std::move(text), TextStyle{{}, {}, {}, Dimmed});
}

Cell cyan_cell(std::string text) {
    return Cell(std::move(text), style_fg(BasicColor::Cyan));
}

Cell green_cell(std::string text) {
    return Cell(std::move(text), style_fg(BasicColor::Green));
}

Cell importance_cell(double importance) {
    // The colour comes from the exact value and the text from the rounded one, so the two can seem
    // to differ near a limit.
    return Cell(format_decimals(importance, 1), importance_style(importance));
}

Cell score_cell(double score) {
    return Cell(format_decimals(score, 2), score_style(score));
}

Cell plain_cell(std::string text) {
    return Cell(std::move(text));
}

Cell dim_cell(const Streams& io, std::string text) {
    return styled_cell(io, std::move(text), TextStyle{{}, {}, {}, Dimmed});
}

Cell cyan_cell(const Streams& io, std::string text) {
    return styled_cell(io, std::move(text), style_fg(BasicColor::Cyan));
}

Cell green_cell(const Streams& io, std::string text) {
    return styled_cell(io, std::move(text), style_fg(BasicColor::Green));
}

Cell importance_cell(const Streams& io, double importance) {
    return styled_cell(io, format_decimals(importance, 1), importance_style(importance));
}

Cell score_cell(const Streams& io, double score) {
    return styled_cell(io, format_decimals(score, 2), score_style(score));
}

}  // namespace tolv
