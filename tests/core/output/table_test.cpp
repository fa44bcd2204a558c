/*
 * Checks the text table from rows to finished frame. Rows are added one by one or supplied by a
 * callback, and render() returns the whole table as one string without a final line feed. The
 * tests cover column widths, wrapping, cell styles and control characters, then the helpers that
 * build a table or a cell from Streams. Expected frames are written out in full where the exact
 * layout matters.
 */
#include "core/output/table.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/output/style.h"
#include "core/output/terminal_text.h"
#include "core/streams.h"

namespace tolv {
namespace {

// Splits a rendered table so that tests can index its lines: 0 is the top border, 1 a one-line
// header, 2 the double line and 3 the first line of the first row.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Each column is as wide as its widest cell, with two blanks between columns and one inside each
// border. Here that is 1 + 2 + 2 + 11 + 1 = 17 columns between the corners.
TEST(Table, RendersTheFrameWithDoubleHeaderLineAndNoColumnLines) {
    Table table({"ID", "TITLE"}, TableLayout{});
    table.add_row({"7", "Groceries"});
    table.add_row({"12", "Weekly plan"});
    EXPECT_EQ(table.render(),
              "┌─────────────────┐\n"
              "│ ID  TITLE       │\n"
              "╞═════════════════╡\n"
              "│ 7   Groceries   │\n"
              "│ 12  Weekly plan │\n"
              "└─────────────────┘");
}

// Rows made on demand, twice, lay out exactly as rows added: widths, surplus columns, wrapping to the
// terminal and styles included.
TEST(Table, RowsMadeOnDemandLayOutAsAddedRows) {
    // Awkward rows on purpose: a cell beyond the two headers, a row without cells, wide characters
    // and an escape sequence.
    const std::vector<std::vector<Cell>> rows = {
        {Cell("7"), Cell("a long title that has to wrap at the terminal", style_fg(BasicColor::Cyan))},
        {Cell("12"), Cell("two\nlines"), Cell("surplus")},
        {},
        {Cell("\xE6\x97\xA5\xE6\x9C\xAC"), Cell("x\x1b[2Jy")},
    };
    for (const TableLayout layout : {TableLayout{}, TableLayout{true, 24}, TableLayout{false, 10}}) {
        Table added({"ID", "TITLE"}, layout);
        for (const auto& row : rows) {
            added.add_row(row);
        }
        Table made({"ID", "TITLE"}, layout);
        int passes = 0;
        // The callback runs twice per render, as the count below pins, so it has to produce the
        // same rows each time. Widths depend on all rows, so they must be known before the first
        // line can be drawn.
        made.set_rows([&](const auto& add) {
            ++passes;
            // Copies each row, since add() is handed it by move and the next pass needs the source
            // rows intact.
            for (auto row : rows) {
                add(std::move(row));
            }
        });
        EXPECT_EQ(made.render(), added.render()) << layout.width;
        EXPECT_EQ(passes, 2);
    }
}

TEST(Table, MeasuresWideCharactersAsTwoColumns) {
    Table table({"NAME", "N"}, TableLayout{});
    // Nine bytes but six columns, so this cell and not the four-column header sets the width;
    // padding by bytes would push the right border out of line.
    table.add_row({"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "1"});  // three CJK ideographs, six columns
    table.add_row({"ab", "2"});
    EXPECT_EQ(table.render(),
              "┌───────────┐\n"
              "│ NAME    N │\n"
              "╞═══════════╡\n"
              "│ \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E  1 │\n"
              "│ ab      2 │\n"
              "└───────────┘");
}

TEST(Table, HeaderOnlyTableStillHasItsHeaderLine) {
    Table table({"A", "B"}, TableLayout{});
    EXPECT_EQ(table.render(),
              "┌──────┐\n"
              "│ A  B │\n"
              "╞══════╡\n"
              "└──────┘");
}

TEST(Table, SplitsCellsAtLineFeedsAndPadsShortRows) {
    Table table({"K", "V"}, TableLayout{});
    // The row grows to the height of its tallest cell, and the other cells are blank on the extra
    // line.
    table.add_row({"a", "one\ntwo"});
    table.add_row({"b"});
    EXPECT_EQ(table.render(),
              "┌────────┐\n"
              "│ K  V   │\n"
              "╞════════╡\n"
              "│ a  one │\n"
              "│    two │\n"
              "│ b      │\n"
              "└────────┘");
}

// The escape byte becomes U+FFFD in headers and cells alike; the "[31m" after it stays as ordinary
// text, which a terminal no longer acts on.
TEST(Table, NeutralisesControlCharactersInEveryCell) {
    Table table({"X\x1b[1m"}, TableLayout{});
    table.add_row({"a\x1b[31mb"});
    const auto text = table.render();
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_NE(text.find("a\xEF\xBF\xBD[31mb"), std::string::npos);
}

TEST(Table, AppliesCellStylesOnlyWithColour) {
    const TextStyle dim{{}, {}, {}, Dimmed};
    Table coloured({"S"}, TableLayout{true, 0});
    // The empty second cell has no header but still opens a column of width zero. Its two-blank
    // gap plus the border's blank give the three blanks expected after "ok".
    coloured.add_row({Cell("ok", dim), Cell("")});
    // The reset comes right after the text, so the padding is unstyled, and the escape bytes do
    // not count towards the width.
    EXPECT_EQ(lines_of(coloured.render())[3], "│ \x1b[2mok\x1b[0m   │");

    Table plain({"S"}, TableLayout{false, 0});
    plain.add_row({Cell("ok", dim)});
    EXPECT_EQ(lines_of(plain.render())[3], "│ ok │");
}

TEST(Table, WrapsToTheLayoutWidthAtBlanks) {
    // Of 20 columns, the borders and their blanks take 4, ID takes 2 and the gap 2, which leaves
    // 12 for TEXT. "alpha beta" fits in 10, but adding " gamma" would need 16.
    Table table({"ID", "TEXT"}, TableLayout{true, 20});
    table.add_row({"1", "alpha beta gamma delta"});
    EXPECT_EQ(table.render(),
              "┌──────────────────┐\n"
              "│ ID  TEXT         │\n"
              "╞══════════════════╡\n"
              "│ 1   alpha beta   │\n"
              "│     gamma delta  │\n"
              "└──────────────────┘");
}

TEST(Table, SplitsWordsWiderThanTheirColumn) {
    // Borders and blanks take 4 of the 8 columns, so the ten letters, having no blank to break at,
    // are cut into 4, 4 and 2.
    Table table({"X"}, TableLayout{true, 8});
    table.add_row({"abcdefghij"});
    EXPECT_EQ(table.render(),
              "┌──────┐\n"
              "│ X    │\n"
              "╞══════╡\n"
              "│ abcd │\n"
              "│ efgh │\n"
              "│ ij   │\n"
              "└──────┘");
}

// The long column alone gives way. The frame takes 4 of the 40 columns, the two gaps 4 and the two
// short columns 5 each, which leaves 22 for BODY.
TEST(Table, KeepsNarrowColumnsWholeWhenWrapping) {
    Table table({"ID", "TITLE", "BODY"}, TableLayout{true, 40});
    table.add_row({"mem_1", "Short", "a long body text that will certainly not fit into forty columns"});
    const auto lines = lines_of(table.render());
    for (const auto& line : lines) {
        EXPECT_EQ(display_width(line), 40u) << line;
    }
    EXPECT_NE(lines[3].find("mem_1  Short"), std::string::npos) << lines[3];
}

// Holds the string streams; each test builds its own Streams on them, to vary colour and width.
struct StreamsFixture : ::testing::Test {
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in;
};

TEST_F(StreamsFixture, NewTableWrapsToTheTerminalWidthOnlyWithColourOn) {
    const std::string body = "the quick brown fox jumps over the lazy dog and keeps on running";

    Streams coloured{out, err, in, true, false, 30};
    Table on = new_table(coloured, {"ID", "BODY"});
    on.add_row({"1", body});
    // An upper bound rather than an exact width, as a wrapped table may end up narrower than the
    // terminal.
    for (const auto& line : lines_of(on.render())) {
        EXPECT_LE(display_width(line), 30u) << line;
    }

    Streams piped{out, err, in, false, false, 30};
    Table off = new_table(piped, {"ID", "BODY"});
    off.add_row({"1", body});
    const auto lines = lines_of(off.render());
    // Borders, header, double line and a single row line make five: the row stayed whole although
    // the width is 30 here too.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], "│ 1   " + body + " │");
}

// With colour off the helpers return a plain style but format the number just the same: one
// decimal for importance, two for scores.
TEST_F(StreamsFixture, ColouredCellsArePlainWithColourOff) {
    Streams coloured{out, err, in, true, false, 0};
    Streams piped{out, err, in, false, false, 0};
    EXPECT_EQ(importance_cell(coloured, 0.75).style.prefix(), "\x1b[32m");
    EXPECT_EQ(importance_cell(coloured, 0.5).style.prefix(), "\x1b[33m");
    EXPECT_EQ(score_cell(coloured, 0.9).style.prefix(), "\x1b[1m\x1b[32m");
    EXPECT_EQ(score_cell(coloured, 0.1).style.prefix(), "\x1b[2m");
    EXPECT_EQ(dim_cell(coloured, "x").style.prefix(), "\x1b[2m");
    EXPECT_EQ(cyan_cell(coloured, "x").style.prefix(), "\x1b[36m");
    EXPECT_EQ(green_cell(coloured, "x").style.prefix(), "\x1b[32m");
    EXPECT_TRUE(plain_cell("x").style.is_plain());
    EXPECT_TRUE(importance_cell(piped, 0.75).style.is_plain());
    EXPECT_TRUE(score_cell(piped, 0.9).style.is_plain());
    EXPECT_TRUE(dim_cell(piped, "x").style.is_plain());
    EXPECT_EQ(importance_cell(piped, 0.75).text, "0.8");
    EXPECT_EQ(score_cell(piped, 0.9).text, "0.90");
}

}  // namespace
}  // namespace tolv
