// The table renderer: a single-line frame with square corners, a double line under the header, no
// lines between columns or rows, one blank of padding on each side of a cell.
//
//   ┌──────────────────┐
//   │ ID  TITLE        │
//   ╞══════════════════╡
//   │ 7   Groceries    │
//   │ 12  Weekly plan  │
//   └──────────────────┘
//
// Every cell is passed through `sanitize_for_terminal`; widths are display widths (wide characters
// count two). Cells may carry a style, applied only when the layout has colour on. When the layout
// has a width, columns are narrowed and their text wrapped so that the table fits it.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/output/style.h"

namespace tolv {

struct Cell {
    std::string text;
    TextStyle style;

    Cell() = default;
    Cell(std::string cell_text, TextStyle cell_style = {}) : text(std::move(cell_text)), style(cell_style) {}
    Cell(std::string_view cell_text) : text(cell_text) {}
    Cell(const char* cell_text) : text(cell_text) {}
};

struct TableLayout {
    bool color = false;  // apply the cells' styles
    int width = 0;       // terminal columns to fit the table into; 0 or less: no wrapping
};

// Hands each row of a table to `add`, in order; called once to measure the rows and once to print
// them, giving the same rows each time.
using TableRows = std::function<void(const std::function<void(std::vector<Cell>&&)>& add)>;

class Table {
public:
    Table(std::vector<std::string> headers, TableLayout layout);

    // Adds one row; missing cells are empty, surplus cells add columns without a header.
    void add_row(std::vector<Cell> cells);
    // The rows made by `rows` instead of added ones (then none is held: a list of any length is laid
    // out in the memory of one row).
    void set_rows(TableRows rows);
    std::size_t row_count() const { return m_rows.size(); }
    const TableLayout& layout() const { return m_layout; }

    // The whole table, lines joined by "\n", without a final line break.
    std::string render() const;
    // The same text onto `out`, a line at a time.
    void write(std::ostream& out) const;

private:
    void for_each_row(const std::function<void(const std::vector<Cell>&)>& take) const;

    std::vector<Cell> m_header;
    std::vector<std::vector<Cell>> m_rows;
    TableRows m_source;
    TableLayout m_layout;
};

// The program's tables as handlers make them: the table for stdout and its coloured cells.

struct Streams;
class TextOut;

// An empty table for `out`: laid out as for a file (no cell styles, no wrapping) unless colour is
// on, and then fitted to the terminal's width.
Table new_table(const TextOut& out, std::vector<std::string> headers);
// Cells styled dimmed / cyan / green, or by the importance and score rules; a table applies the
// styles only when its colour is on.
Cell dim_cell(std::string text);
Cell cyan_cell(std::string text);
Cell green_cell(std::string text);
Cell importance_cell(double importance);
Cell score_cell(double score);

// An empty table for stdout with these headers. With stdout colour off it is laid out as for a
// file: no cell styles and no wrapping to the terminal width.
Table new_table(const Streams& io, std::vector<std::string> headers);

Cell plain_cell(std::string text);
// Dimmed / cyan / green when stdout colour is on; plain otherwise.
Cell dim_cell(const Streams& io, std::string text);
Cell cyan_cell(const Streams& io, std::string text);
Cell green_cell(const Streams& io, std::string text);
// The importance at one decimal, coloured by the importance rule when stdout colour is on.
Cell importance_cell(const Streams& io, double importance);
// The score at two decimals, coloured by the score rule when stdout colour is on.
Cell score_cell(const Streams& io, double score);

}  // namespace tolv
