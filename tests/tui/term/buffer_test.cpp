// The cell buffer: what `set_string` lets onto the screen, wide characters, and the bytes a frame
// costs (none for a frame like the last).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "core/output/terminal_text.h"
#include "core/output/unicode_text.h"
#include "support/reference_graphemes.h"
#include "tui/term/buffer.h"

namespace tolv::tui {
namespace {

constexpr Rgb kRed{255, 0, 0};

TEST(TuiBuffer, ControlCharactersOfDrawnTextBecomeReplacementCharacters) {
    Buffer buffer(Rect{0, 0, 12, 1});
    buffer.set_string(0, 0, "a\x1b[2Jb\x07\xc2\x9b\x7f\xff", Style{});
    EXPECT_EQ(buffer.row_text(0), "a\uFFFD[2Jb\uFFFD\uFFFD\uFFFD\uFFFD  ");
}

TEST(TuiBuffer, WideCharactersTakeTwoCellsAndNeverSpill) {
    Buffer buffer(Rect{0, 0, 5, 2});
    EXPECT_EQ(buffer.set_string(0, 0, "日本語", Style{}), 4);
    EXPECT_EQ(buffer.row_text(0), "日本 ");
    EXPECT_EQ(buffer.at(1, 0).symbol, "");
    // A limit of 3 columns fits one wide character and not the second.
    EXPECT_EQ(buffer.set_string(1, 1, "日本", Style{}, 3), 3);
    EXPECT_EQ(buffer.row_text(1), " 日  ");
    // Writing over half of a wide character blanks its other half.
    buffer.set_string(1, 0, "x", Style{});
    EXPECT_EQ(buffer.row_text(0), " x本 ");
    // Combining marks stay with their character.
    Buffer marks(Rect{0, 0, 3, 1});
    marks.set_string(0, 0, "e\u0301x", Style{});
    EXPECT_EQ(marks.at(0, 0).symbol, "e\u0301");
    EXPECT_EQ(marks.row_text(0), "e\u0301x ");
}

std::string marks_after(std::string_view base, std::string_view mark, std::size_t count) {
    std::string text(base);
    for (std::size_t i = 0; i < count; ++i) {
        text += mark;
    }
    return text;
}

// A text is drawn as the clusters of its terminal form, cluster by cluster until the row is full: a
// mark that sits on nothing is left out, one after a cluster joins its cell while the cell holds no
// more than the 32 characters of a cluster, a wide cluster that does not fit whole ends the row, and
// so does a 65th character of no width; a tab is blanks to the next multiple of 8 columns (cut at the
// limit). The cells of every prefix-limited
// draw match that, worked out on the whole text at once.
TEST(TuiBuffer, DrawnCellsAreThoseOfTheWholeTextsClusters) {
    const std::string texts[] = {
        "plain words", "\u6f22\u5b57 \u30c6\u30ad\u30b9\u30c8 \uff21", "\u0301lead e\u0301\u0302 a\u20dd",
        "\U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F1EB\U0001F1F7\U0001F1E9", "a\r\nb\tc\x1b[2J\x7f\xc2\x85 d",
        "\xff\xcc\x81 \xe6\x97 \xf0\x9f\x91\x01\u0301x", "\u1100\u1161\u11A8\uAC00 \u0915\u094D\u0937",
        "\tx\t\u0301\t\t\u6f22\t\x1b\u0301\tz\t",
        marks_after("e", "\u0301", 100) + "x", marks_after("a", "\u200b", 40) + "b" + marks_after("", "\u200b", 3),
        marks_after("\x1b", "\u0301", 50) + marks_after("\u6f22", "\u200c", 40),
    };
    for (const std::string& text : texts) {
        for (std::uint16_t limit = 0; limit <= 24; ++limit) {
            Buffer drawn(Rect{0, 0, 24, 1});
            const std::uint16_t end = drawn.set_string(0, 0, text, Style{}, limit);
            std::vector<std::string> cells(24, " ");
            std::size_t column = 0;
            std::optional<std::size_t> last;
            const std::string terminal_text = reference::neutralised(text);
            std::size_t zero_width = 0;
            for (std::string_view grapheme : reference::split_graphemes(terminal_text, true)) {
                const std::size_t width = reference::drawn_columns(grapheme, column, limit - column);
                if (width == 0) {
                    zero_width += char_count(grapheme);
                    if (zero_width > 64) {
                        break;
                    }
                    if (last && char_count(cells[*last]) + char_count(grapheme) <= 32) {
                        cells[*last] += grapheme;
                    }
                    continue;
                }
                if (column + width > limit) {
                    break;
                }
                if (grapheme == "\t") {
                    std::fill_n(cells.begin() + static_cast<std::ptrdiff_t>(column), width, " ");
                    column += width;
                    last = column - 1;
                    continue;
                }
                cells[column] = std::string(grapheme);
                for (std::size_t extra = 1; extra < width; ++extra) {
                    cells[column + extra].clear();
                }
                last = column;
                column += width;
            }
            EXPECT_EQ(end, column) << text << " in " << limit;
            for (std::uint16_t x = 0; x < 24; ++x) {
                EXPECT_EQ(drawn.at(x, 0).symbol, cells[x]) << text << " in " << limit << " at " << x;
            }
        }
    }
}

// A cell holds one cluster of at most 32 characters and the clusters of no width after it while it
// stays within that: what a long cluster is past them is not on the screen. The cell after it is what
// follows the cluster, unless more than 64 characters of no width come first: the row ends there, as
// a wrapped row would.
TEST(TuiBuffer, ALongClusterTakesOneCellOfItsFirstCharacters) {
    struct Case {
        std::string text;
        std::vector<std::string> cells;
        std::uint16_t end;
    };
    const std::string kFffd = "\uFFFD";
    const Case cases[] = {
        {marks_after("e", "\u0301", 40) + "x", {marks_after("e", "\u0301", 31), "x", " "}, 2},
        {marks_after("e", "\u0301", 95) + "x", {marks_after("e", "\u0301", 31), "x", " "}, 2},
        {marks_after("e", "\u0301", 96) + "x", {marks_after("e", "\u0301", 31), " ", " "}, 1},
        {marks_after("e", "\u0301", 5000) + "x", {marks_after("e", "\u0301", 31), " ", " "}, 1},
        {marks_after("w", "\u200c", 3000) + " z", {marks_after("w", "\u200c", 31), " ", " "}, 1},
        {marks_after("w", "\u200c", 60) + " z", {marks_after("w", "\u200c", 31), " ", "z"}, 3},
        {marks_after("a", "\u200b", 40) + "b", {marks_after("a", "\u200b", 31), "b", " "}, 2},
        {marks_after("a", "\u200b", 70) + "b", {marks_after("a", "\u200b", 31), " ", " "}, 1},
        {marks_after("\x01", "\u0301", 40), {kFffd + marks_after("", "\u0301", 31), " ", " "}, 1},
        {marks_after("\u6f22", "\u0301", 33) + "y", {marks_after("\u6f22", "\u0301", 31), "", "y"}, 3},
        {marks_after("e", "\u0301", 31) + "x", {marks_after("e", "\u0301", 31), "x", " "}, 2},
    };
    for (const Case& c : cases) {
        Buffer buffer(Rect{0, 0, 3, 1});
        EXPECT_EQ(buffer.set_string(0, 0, c.text, Style{}), c.end) << c.text.substr(0, 8);
        for (std::uint16_t x = 0; x < 3; ++x) {
            EXPECT_EQ(buffer.at(x, 0).symbol, c.cells[x]) << c.text.substr(0, 8) << " at " << x;
        }
    }
}

TEST(TuiBuffer, ClearingAcrossHalfOfAWideCharacterBlanksItsOtherHalf) {
    // Cells of "日本語": 0 日, 1 its second half, 2 本, 3 its second half, 4 語, 5 its second half.
    struct Case {
        Rect cleared;
        const char* row;
    };
    for (const Case& c : {Case{Rect{1, 0, 2, 1}, "    語"}, Case{Rect{0, 0, 3, 1}, "    語"},
                          Case{Rect{3, 0, 3, 1}, "日    "}, Case{Rect{1, 0, 0, 1}, "日本語"}}) {
        Buffer buffer(Rect{0, 0, 6, 1});
        buffer.set_string(0, 0, "日本語", Style{});
        buffer.clear(c.cleared);
        EXPECT_EQ(buffer.row_text(0), c.row) << c.cleared.x << "+" << c.cleared.width;
    }
}

TEST(TuiBuffer, StylesAreLaidOver) {
    Buffer buffer(Rect{0, 0, 4, 1});
    buffer.set_style(Rect{0, 0, 4, 1}, Style{}.with_bg(Rgb{1, 2, 3}));
    buffer.set_string(1, 0, "ab", Style{}.with_fg(kRed).with_bold());
    EXPECT_EQ(buffer.at(0, 0).style, Style{}.with_bg(Rgb{1, 2, 3}));
    EXPECT_EQ(buffer.at(1, 0).style, Style{}.with_bg(Rgb{1, 2, 3}).with_fg(kRed).with_bold());
    EXPECT_EQ(sgr_sequence(buffer.at(1, 0).style), "\x1b[0;1;38;2;255;0;0;48;2;1;2;3m");
}

TEST(TuiBuffer, DiffWritesOnlyWhatChanged) {
    Buffer first(Rect{0, 0, 6, 2});
    first.set_string(0, 0, "hello", Style{});
    const std::string whole = render_diff(Buffer(), first);
    EXPECT_EQ(whole, "\x1b[0m\x1b[2J\x1b[1;1H\x1b[0mhello \x1b[2;1H      \x1b[0m");

    Buffer same = first;
    EXPECT_EQ(render_diff(first, same), "");

    Buffer next = first;
    next.set_string(1, 0, "EL", Style{});
    next.set_string(4, 1, "z", Style{}.with_fg(kRed));
    EXPECT_EQ(render_diff(first, next), "\x1b[1;2H\x1b[0mEL\x1b[2;5H\x1b[0;38;2;255;0;0mz\x1b[0m");

    // A wide character replaced by two narrow ones, and back.
    Buffer wide(Rect{0, 0, 3, 1});
    wide.set_string(0, 0, "日", Style{});
    Buffer narrow(Rect{0, 0, 3, 1});
    narrow.set_string(0, 0, "ab", Style{});
    EXPECT_EQ(render_diff(wide, narrow), "\x1b[1;1H\x1b[0mab\x1b[0m");
    EXPECT_EQ(render_diff(narrow, wide), "\x1b[1;1H\x1b[0m日\x1b[0m");
}

}  // namespace
}  // namespace tolv::tui
