// Layout and widgets drawn on buffers.
#include <gtest/gtest.h>

#include "core/output/unicode_text.h"
#include "support/reference_layout.h"
#include "tui/term/widgets.h"

namespace tolv::tui {
namespace {

using Lines = std::vector<std::string>;

// Each case splits 20 rows from the top, and the loop also checks that the pieces tile the area:
// every piece starts where the one before it ended and keeps the full width of 100.
TEST(TuiLayout, SplitsByConstraints) {
    const Rect area{0, 0, 100, 20};
    struct Case {
        std::vector<Constraint> constraints;
        std::vector<std::uint16_t> heights;
    };
    // In the first case the two fixed lengths take 3 + 1 rows and `min(0)` gets the other 16. In
    // the second, 25% of 20 would be 5, yet the last piece comes out at 10 because nothing of the
    // area may stay unassigned. In the third, a third of 20 is cut down to 6 and the last piece
    // takes the remaining 14. In the fourth, the 16 rows beside the fixed 4 come out as 8 and 8,
    // whatever the two minimums are.
    const Case cases[] = {
        {{Constraint::length(3), Constraint::min(0), Constraint::length(1)}, {3, 16, 1}},
        {{Constraint::percentage(50), Constraint::percentage(25)}, {10, 10}},
        {{Constraint::ratio(1, 3), Constraint::ratio(2, 3)}, {6, 14}},
        {{Constraint::min(2), Constraint::length(4), Constraint::min(3)}, {8, 4, 8}},
        // Asking for more than there is: the last pieces shrink.
        {{Constraint::length(15), Constraint::length(10), Constraint::length(3)}, {15, 5, 0}},
    };
    for (const auto& c : cases) {
        const auto rects = split(area, Direction::Vertical, c.constraints);
        std::vector<std::uint16_t> heights;
        std::uint16_t y = 0;
        for (const auto& rect : rects) {
            // `y` is the sum of the heights so far, so a gap or an overlap between two pieces
            // fails here even where the heights themselves are right.
            EXPECT_EQ(rect.y, y);
            EXPECT_EQ(rect.width, 100);
            heights.push_back(rect.height);
            y = static_cast<std::uint16_t>(y + rect.height);
        }
        EXPECT_EQ(heights, c.heights);
    }
    // Across, the area's own offset counts: 40% of 10 columns is 4, so the second piece starts at
    // 2 + 4 = 6 with the remaining 6 columns, and both keep the row and height of the area.
    const auto columns = split(Rect{2, 1, 10, 4}, Direction::Horizontal, {Constraint::percentage(40), Constraint::min(0)});
    EXPECT_EQ(columns.at(0), (Rect{2, 1, 4, 4}));
    EXPECT_EQ(columns.at(1), (Rect{6, 1, 6, 4}));
}

TEST(TuiWidgets, BlockWithTitle) {
    Buffer buffer(Rect{0, 0, 10, 3});
    Block block;
    // The title has the 8 columns between the corners of a 10-column block, so it is cut after "
    // Memorie" and the right corner stays whole.
    block.title = Line(" Memories and more ");
    block.render(buffer, buffer.area());
    EXPECT_EQ(buffer.lines(), (Lines{"┌ Memorie┐", "│        │", "└────────┘"}));
    EXPECT_EQ(block.inner(buffer.area()), (Rect{1, 1, 8, 1}));
    Block rounded;
    rounded.border_kind = BorderKind::Rounded;
    // A 2 by 2 area is all corners: no side, title or inner cell is left to draw.
    Buffer small(Rect{0, 0, 2, 2});
    rounded.render(small, small.area());
    EXPECT_EQ(small.lines(), (Lines{"╭╮", "╰╯"}));
}

TEST(TuiWidgets, ParagraphWrapsAndScrolls) {
    Buffer buffer(Rect{0, 0, 8, 3});
    Paragraph paragraph;
    // At 8 columns "one two " fills the first row and "three four" would need 10, so "four" goes
    // to a row of its own. The three rows are then used up and the second line is not seen.
    paragraph.lines = {Line("one two three four"), Line("abcdefghijk")};
    paragraph.wrap = true;
    paragraph.render(buffer, buffer.area());
    EXPECT_EQ(buffer.lines(), (Lines{"one two ", "three   ", "four    "}));

    Buffer scrolled(Rect{0, 0, 8, 3});
    // The offset counts wrapped rows, not lines: 2 skips "one two" and "three", both rows of the
    // first line. The 11-letter word that follows is longer than a row and is cut at 8 columns.
    paragraph.scroll = 2;
    paragraph.render(scrolled, scrolled.area());
    EXPECT_EQ(scrolled.lines(), (Lines{"four    ", "abcdefgh", "ijk     "}));

    Buffer cut(Rect{0, 0, 5, 2});
    // Without wrapping a line has one row and is cut at the edge, so the second row stays blank.
    // The two spans meet between columns 1 and 2, which is where bold has to begin.
    Paragraph plain;
    plain.lines = {Line(std::vector<Span>{{"ab", {}}, {"cdefg", Style{}.with_bold()}})};
    plain.render(cut, cut.area());
    EXPECT_EQ(cut.lines(), (Lines{"abcde", "     "}));
    EXPECT_FALSE(cut.at(1, 0).style.bold);
    EXPECT_TRUE(cut.at(2, 0).style.bold);
}

// Gives `base` followed by `count` marks, so a base of one character makes `count` + 1 characters
// in all; an empty base leaves marks with nothing to sit on.
std::string cluster_of(std::string_view base, std::string_view mark, std::size_t count) {
    std::string text(base);
    for (std::size_t i = 0; i < count; ++i) {
        text += mark;
    }
    return text;
}

// Lines of mixed styles holding what wrapping must not tear apart: wide characters at a row's edge,
// marks and joiners after a blank, flags, words longer than a row, runs of blanks, spans of one style
// that meet inside a word, and a cluster longer than a cell holds.
std::vector<Line> tricky_lines() {
    const Style bold = Style{}.with_bold();
    const Style red = Style{}.with_fg(Rgb{255, 0, 0});
    // The line without spans and the line whose only span is empty are separate cases, since the
    // comparisons count spans as well as their text.
    return {
        Line("the quick brown fox jumps over the lazy dog and keeps running far away"),
        Line(std::vector<Span>{{"\u6f22\u5b57\u30c6\u30ad\u30b9\u30c8\u6f22\u5b57 \u30c6\u30ad", bold},
                               {"\u30b9\u30c8 wide \uff21\uff22\uff23\uff24\uff25", red}}),
        Line(std::vector<Span>{{"e\u0301\u0302 \u0301mark after blank a\u20dd  ", {}}, {"\u0301", bold}}),
        Line(std::vector<Span>{{"\U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", {}}}),
        Line(std::string(70, 'w') + "  " + std::string(3, 'x')),
        Line(std::vector<Span>{{"split", bold}, {"word", bold}, {"   ", red}, {" tail", red}}, red),
        Line(std::vector<Span>{{"  ", {}}, {"\u0301\u0302quote", {}}}),
        Line(),
        Line(std::vector<Span>{{"", bold}}),
        Line("tab\there\rcontrol\x1b[2J and \xff bytes"),
        Line(std::vector<Span>{{cluster_of("e", "\u0301", 150) + " tail", {}},
                               {cluster_of("", "\u200c", 40) + " x", bold}}),
    };
}

TEST(TuiWidgets, WrappingMatchesTheWholeLineReference) {
    for (const Line& line : tricky_lines()) {
        // Width 0 is part of the range: wrapping has to return for it too, with the same rows as
        // the reference.
        for (std::uint16_t width = 0; width <= 30; ++width) {
            const std::vector<Line> got = wrap_line(line, width);
            const std::vector<Line> expected = reference::wrap_line(line, width);
            // The counts are asserted, not just expected, because the loops below index `expected`
            // by the size of `got`.
            ASSERT_EQ(got.size(), expected.size()) << width;
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].style, expected[i].style);
                ASSERT_EQ(got[i].spans.size(), expected[i].spans.size()) << width << " row " << i;
                for (std::size_t j = 0; j < got[i].spans.size(); ++j) {
                    EXPECT_EQ(got[i].spans[j].text, expected[i].spans[j].text) << width << " row " << i;
                    EXPECT_EQ(got[i].spans[j].style, expected[i].spans[j].style) << width << " row " << i;
                }
            }
        }
    }
}

// Every cell of a wrapped paragraph and of the text that hands its lines over one at a time, at every
// scroll offset, is the cell the whole-text reference draws.
TEST(TuiWidgets, LazyParagraphDrawsWhatTheWholeTextDraws) {
    const std::vector<Line> lines = tricky_lines();
    for (const std::uint16_t width : {1, 2, 7, 19, 40}) {
        for (std::uint16_t scroll = 0; scroll < 60; scroll += 3) {
            const Rect area{0, 0, width, 6};
            // The expected picture is made by laying out every row of the text through the
            // reference and drawing only the 6 that the offset leaves in view, each with
            // `draw_line`.
            Buffer expected(area);
            std::uint16_t y = 0;
            for (const Line& row : reference::visible_rows(lines, width, 6, scroll)) {
                draw_line(expected, 0, y++, row, width);
            }
            Paragraph paragraph;
            paragraph.lines = lines;
            paragraph.wrap = true;
            paragraph.scroll = scroll;
            Buffer drawn(area);
            paragraph.render(drawn, area);
            EXPECT_EQ(drawn.lines(), expected.lines()) << width << " scrolled " << scroll;

            // Counts the lines handed to the sink, including the one whose answer ends the loop.
            // The limit checked below rests on each line filling at least one row: at offset 3,
            // the 6 rows in view can need no more than 9 of the 11 lines.
            std::size_t asked = 0;
            WrappedText lazy;
            lazy.scroll = scroll;
            // The source pushes its lines in order and must stop at the first answer other than
            // `Wanted::Next`; going on would raise `asked` past the limit.
            lazy.lines = [&](const LineSink& sink) {
                for (const Line& line : lines) {
                    ++asked;
                    if (sink(LineView(line)) != Wanted::Next) {
                        return;
                    }
                }
            };
            Buffer lazily(area);
            lazy.render(lazily, area);
            for (std::uint16_t row = 0; row < 6; ++row) {
                for (std::uint16_t x = 0; x < width; ++x) {
                    // Whole cells are compared here, so a wrong style fails as well; `lines()`
                    // above only compares text.
                    EXPECT_EQ(lazily.at(x, row), expected.at(x, row)) << width << " scrolled " << scroll;
                }
            }
            // Lines below the rectangle are never asked for.
            EXPECT_LE(asked, std::min<std::size_t>(lines.size(), std::size_t{scroll} + 6));
        }
    }
}

// Clusters of no width never fill a row: a row takes its columns and at most 64 of them, so a line
// of nothing but zero-width characters comes in rows like any other.
TEST(TuiWidgets, ARowHoldsABoundedNumberOfZeroWidthClusters) {
    struct Case {
        std::string text;
        std::uint16_t width;
        std::vector<std::size_t> zero_width_per_row;
    };
    std::string zwsp200;
    for (int i = 0; i < 200; ++i) {
        zwsp200 += "\u200b";
    }
    // 200 characters at 64 a row make three full rows and one of 8, which still has room for
    // "END". "ab" takes columns but nothing from the 64, so the second case splits alike. In the
    // third, the two characters before "x" cost no column, and all of it fits a row one column
    // wide.
    const Case cases[] = {
        {zwsp200 + "END", 58, {64, 64, 64, 8}},
        {"ab" + zwsp200, 3, {64, 64, 64, 8}},
        {"\u200b\u200bx", 1, {2}},
    };
    for (const Case& c : cases) {
        const std::vector<Line> rows = wrap_line(Line(c.text), c.width);
        ASSERT_EQ(rows.size(), c.zero_width_per_row.size()) << c.width;
        std::string joined;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::string& row = rows[i].spans.at(0).text;
            std::size_t zero_width = 0;
            // Stepping on by a single byte is enough: the search is for a whole UTF-8 sequence,
            // which cannot match from the middle of another.
            for (std::size_t at = row.find("\u200b"); at != std::string::npos; at = row.find("\u200b", at + 1)) {
                ++zero_width;
            }
            EXPECT_EQ(zero_width, c.zero_width_per_row[i]) << c.width << " row " << i;
            joined += row;
        }
        // The rows put together again must be the text itself, so no character is lost or repeated
        // where a row ends.
        EXPECT_EQ(joined, c.text);
    }
}

// Texts whose runs of characters that are clusters of their own (ASCII, blanks, tabs, controls,
// undecodable bytes, CJK, Hangul syllables, letters of two bytes, U+200B) end at every column of the
// row, then meet what may join or hold them (marks, joiners, emoji, jamo, flags, cut sequences).
struct RunCase {
    const char* name;
    // The pieces `run_of` repeats in this order, so the order also decides which characters become
    // neighbours, such as ESC and `[` among the controls.
    std::vector<std::string> run;
};

std::vector<RunCase> run_kinds() {
    return {
        {"words", {"a", "b", " ", "c", "d", "e", " ", " "}},
        {"letters", {"w"}},
        {"cjk and hangul", {"\u6f22", "\u5b57", "\uac00", "\uac01", "\uff21"}},
        {"zero width", {"\u200b"}},
        {"tabs", {"\t", "x", "\t", "\t", "yz"}},
        {"controls", {"\x01", "\x7f", "\xc2\x85", "\xff", "\x80", "\r", "\x1b", "[", "\xc0"}},
        {"two-byte letters", {"\u00e9", "\u0436", "\u2014", " "}},
        {"mixed", {"a", "\u6f22", "\u200b", "\t", "\x01", "\u00e9", " ", "\xff", "\uac00", "b"}},
    };
}

// The empty breaker leaves the run unbroken. The others join in different directions under
// Unicode's cluster rules: U+0301 and U+0903 belong to the character before them, U+0600 to the
// one after, and U+1100 can take in a Hangul syllable that follows. `\xe6\x97` is a three-byte
// character without its last byte, and `\xed\xa0\x80` encodes a surrogate, which is not valid
// UTF-8.
const std::vector<std::string>& run_breakers() {
    static const std::vector<std::string> breakers = {
        "",       "\u0301",     "\u200d",   "\U0001F600", "\u1100\u1161", "\U0001F1EB\U0001F1F7",
        "\xe6\x97", "\u0600", "\u0903",   "\ufe0f",     "\u1100",       "\U0001F468\u200d\U0001F469",
        " ",      "\t\u0301",   "\xed\xa0\x80",
    };
    return breakers;
}

// `phase` is the piece to start from, so a second call can carry on where a first one stopped:
// three pieces of "words" from phase 4 are "d", "e" and " ". A count of 0 gives an empty text.
std::string run_of(const RunCase& kind, std::size_t count, std::size_t phase) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += kind.run[(i + phase) % kind.run.size()];
    }
    return text;
}

// A failed `ASSERT_EQ` leaves only this helper, not the test that called it, so the caller goes on
// to its next case; `what` has to tell the cases apart in the output.
void expect_rows_as_reference(const std::vector<Line>& got, const std::vector<Line>& expected, const std::string& what) {
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].spans.size(), expected[i].spans.size()) << what << " row " << i;
        for (std::size_t j = 0; j < got[i].spans.size(); ++j) {
            EXPECT_EQ(got[i].spans[j].text, expected[i].spans[j].text) << what << " row " << i;
            EXPECT_EQ(got[i].spans[j].style, expected[i].spans[j].style) << what << " row " << i;
        }
    }
}

TEST(TuiWidgets, RunsOfLoneClustersWrapAsTheReference) {
    const Style bold = Style{}.with_bold();
    for (const RunCase& kind : run_kinds()) {
        for (const std::string& breaker : run_breakers()) {
            for (std::uint16_t width = 1; width <= 9; ++width) {
                // Up to 2 * width + 3 pieces come before the breaker. With pieces one column wide,
                // at width 4 that is 0 to 11, which puts it at every column of the first two rows
                // and into the third.
                for (std::size_t before = 0; before <= 2u * width + 3; ++before) {
                    for (const std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
                        // The second run starts at phase `before`, so with the empty breaker the
                        // two make one unbroken run.
                        const std::string text = run_of(kind, before, 0) + breaker + run_of(kind, after, before);
                        const std::string what = std::string(kind.name) + " width " + std::to_string(width) +
                                                 " before " + std::to_string(before) + " after " +
                                                 std::to_string(after) + " breaker " + breaker;
                        const Line line(text);
                        expect_rows_as_reference(wrap_line(line, width), reference::wrap_line(line, width), what);
                        // The same text in two styles, the spans meeting inside the run.
                        const std::size_t cut = run_of(kind, before / 2, 0).size();
                        // `cut` is the byte length of the first half of the run's pieces, so the
                        // spans meet between two pieces and not inside a character. With `before`
                        // at 0 or 1 the first span is empty.
                        const Line styled(std::vector<Span>{{text.substr(0, cut), {}}, {text.substr(cut), bold}});
                        expect_rows_as_reference(wrap_line(styled, width), reference::wrap_line(styled, width),
                                                 what + " styled");
                    }
                }
            }
        }
    }
}

// A long run handed over as a view in two parts meeting at any character, drawn through a memo kept
// from one offset to the next: every cell is the cell the whole-text reference draws.
TEST(TuiWidgets, RunsOfLoneClustersDrawAsTheReferenceThroughAMemo) {
    for (const RunCase& kind : run_kinds()) {
        // Three ways to go on after 24 pieces: straight into more of the run, with a mark that
        // joins the last piece, or with a wide character that starts a cluster of its own.
        for (const std::string& breaker : {std::string(), std::string("\u0301"), std::string("\U0001F600")}) {
            const std::string text = run_of(kind, 24, 0) + breaker + run_of(kind, 10, 24);
            const Line line(text);
            for (const std::uint16_t width : {1, 4, 11}) {
                const std::vector<Line> whole = reference::wrap_line(line, width);
                // The join moves on by one decoded character at a time, so the parts may separate
                // a mark from its base but do not cut through a character that decodes. At 0 the
                // first part is empty.
                for (std::size_t join = 0; join <= text.size(); join += decode_utf8_at(text, join).length) {
                    // One memo serves all offsets of the same line, width and join, so each draw
                    // after the first meets what the earlier ones left in it. A memo made inside
                    // the loop below would never be used twice.
                    WrapMemo memo;
                    // Offsets move by 3 with 4 rows in view, so neighbouring views share a row,
                    // and they may pass the last row, where the drawn area has to be as blank as
                    // the expected one.
                    for (std::uint16_t scroll = 0; scroll < whole.size() + 2; scroll += 3) {
                        const Rect area{0, 0, width, 4};
                        Buffer expected(area);
                        std::uint16_t y = 0;
                        for (const Line& row : reference::visible_rows({line}, width, 4, scroll)) {
                            draw_line(expected, 0, y++, row, width);
                        }
                        WrappedText lazy;
                        lazy.scroll = scroll;
                        lazy.memo = &memo;
                        // There is only one line to hand over, so the sink's answer is not needed.
                        // The view points into `text`, which outlives the draw.
                        lazy.lines = [&](const LineSink& sink) {
                            const std::string_view view(text);
                            sink(LineView(std::vector<SpanView>{SpanView{view.substr(0, join), view.substr(join), {}}}));
                        };
                        Buffer drawn(area);
                        lazy.render(drawn, area);
                        EXPECT_EQ(drawn.lines(), expected.lines())
                            << kind.name << " width " << width << " join " << join << " scroll " << scroll;
                    }
                }
            }
        }
    }
}

// A cluster is cut after 32 characters; its rest is clusters of no width, which a row takes up to 64
// characters of beside its columns, so a line that is one long cluster comes in rows like any other,
// and what follows it takes the rows the whole-line reference gives it.
TEST(TuiWidgets, ALongClusterIsCutAndItsRestFillsRows) {
    struct Case {
        std::string text;
        std::uint16_t width;
        std::vector<std::size_t> chars_per_row;
    };
    // In the first case "e" and 300 marks are 301 characters. The first row takes a cluster of 32
    // and 64 more, 96 in all; three rows of 64 leave 13 marks, which share a row with " after" for
    // 19. The blank at the break is dropped and "words" makes 5. In the second, 201 - 96 - 64
    // leaves 41, and "x" makes it 42. The fourth holds exactly 32 characters in its cluster, so
    // nothing of it is cut off. In the last, the blank carries marks and is kept.
    const Case cases[] = {
        {cluster_of("e", "\u0301", 300) + " after words", 10, {96, 64, 64, 64, 19, 5}},
        {cluster_of("w", "\u200c", 200) + "x", 3, {96, 64, 42}},
        {cluster_of("", "\u1100", 100), 10, {32, 32, 32, 4}},
        {cluster_of("e", "\u0301", 31) + "x", 2, {33}},
        {cluster_of(" ", "\u0301", 40) + "y", 1, {41, 1}},
    };
    for (const Case& c : cases) {
        const Line line(c.text);
        const std::vector<Line> rows = wrap_line(line, c.width);
        expect_rows_as_reference(rows, reference::wrap_line(line, c.width), c.text.substr(0, 12));
        // The counts are written out by hand, so they still catch an error that `wrap_line` and
        // the reference would share.
        std::vector<std::size_t> chars;
        for (const Line& row : rows) {
            // A row may come without any span, which counts as 0 characters; `at(0)` would throw
            // on it.
            chars.push_back(char_count(row.spans.empty() ? std::string() : row.spans.at(0).text));
        }
        EXPECT_EQ(chars, c.chars_per_row) << c.text.substr(0, 12) << " at " << c.width;
        for (std::uint16_t width = 1; width <= 12; ++width) {
            expect_rows_as_reference(wrap_line(line, width), reference::wrap_line(line, width),
                                     c.text.substr(0, 12) + " at " + std::to_string(width));
        }
    }
}

// The memo's copy of a line, held in blocks that grow, answers as a plain copy would: appended to in
// pieces of every size, cut back (inside a block, at a block's edge, to nothing), and compared with
// lines in parts that meet anywhere, alike or differing before, at and after every block's edge.
TEST(TuiWidgets, HeldBytesAnswerAsAPlainCopy) {
    std::string source;
    for (std::size_t i = 0; i < 5000; ++i) {
        // The letters repeat only after 169 bytes, so a stretch copied from a place that is off by
        // a power of two does not pass for the right one. They are all lower case, which leaves
        // `#` free to mark a changed byte below.
        source += static_cast<char>('a' + (i * 7 + i / 13) % 26);
    }
    // The first plan grows from single bytes to 987, the second brings the total to a power of two
    // each time (64, 128, 256, up to 4096), the third fills all 5000 bytes in two steps, and the
    // fourth uses sizes just around 16.
    const std::vector<std::vector<std::size_t>> plans = {
        {1, 1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987},
        {64, 64, 128, 256, 512, 1024, 2048},
        {4999, 1},
        {15, 16, 17, 1000},
    };
    for (const std::vector<std::size_t>& plan : plans) {
        WrapMemo::HeldBytes held;
        std::string copy;
        std::vector<std::size_t> edges;  // where appended pieces met
        for (const std::size_t piece : plan) {
            const std::size_t from = copy.size();
            const std::size_t count = std::min(piece, source.size() - from);
            held.append(std::string_view(source).substr(from, count));
            copy += source.substr(from, count);
            edges.push_back(copy.size());
            ASSERT_EQ(held.size(), copy.size());
        }
        // Works on `held` and `copy` as they are at the time of the call, so the same check serves
        // after appending, cutting and growing again. `edges` keeps the places from the first
        // filling, and some of them lie past the end once the copy is cut; those only move where
        // the line's parts meet.
        const auto check_alike = [&](const std::string& what) {
            std::vector<std::size_t> places = {0, 1, copy.size() / 2, copy.size()};
            for (const std::size_t edge : edges) {
                // The `min` keeps the subtraction from wrapping round if an edge were 0.
                for (const std::size_t near : {edge - std::min<std::size_t>(edge, 1), edge, edge + 1}) {
                    places.push_back(near);
                }
            }
            for (const std::size_t place : places) {
                if (place > source.size()) {
                    continue;
                }
                // The source itself, longer or shorter than the copy, in two parts meeting at `place`.
                const std::string_view text(source);
                // The line is up to 3 bytes longer than the copy, so `alike` has to stop at the
                // end of what is held and not count bytes that only the line has.
                const std::size_t length = std::min(source.size(), copy.size() + 3);
                const LineView line(std::vector<SpanView>{
                    SpanView{text.substr(0, std::min(place, length)),
                             text.substr(std::min(place, length), length - std::min(place, length)),
                             {}}});
                // `alike` gives the number of leading bytes that agree: all of the copy here,
                // wherever the parts meet, and exactly `place` once the byte there is changed.
                EXPECT_EQ(held.alike(line), copy.size()) << what << " at " << place;
                // One byte changed at `place`.
                if (place < copy.size()) {
                    std::string changed = source.substr(0, length);
                    changed[place] = '#';
                    const LineView other(std::vector<SpanView>{SpanView{changed, {}, {}}});
                    EXPECT_EQ(held.alike(other), place) << what << " changed at " << place;
                }
            }
        };
        check_alike("appended");
        // The sizes are worked out before the first cut, from the full copy, and never increase,
        // so each cut works on what the last one left. The first is longer than the copy and must
        // change nothing.
        for (const std::size_t keep :
             {copy.size() + 10, copy.size() - 1, edges.front(), std::size_t{1}, std::size_t{0}}) {
            held.truncate(keep);
            // `resize` would pad the string with zero bytes for a larger size, while `truncate`
            // must not grow, hence the `min`.
            copy.resize(std::min(keep, copy.size()));
            ASSERT_EQ(held.size(), copy.size()) << keep;
            check_alike("cut to " + std::to_string(keep));
        }
        // The last cut left nothing, so this fills an emptied copy again, and no byte from before
        // the cuts may show through.
        held.append(std::string_view(source).substr(0, 777));
        copy = source.substr(0, 777);
        ASSERT_EQ(held.size(), 777u);
        check_alike("grown again");
    }
}

TEST(TuiWidgets, ListKeepsTheSelectionInView) {
    List list;
    for (const char* title : {"alpha", "beta", "gamma", "delta"}) {
        list.items.push_back(ListItem{{Line(title)}, {}});
    }
    list.highlight_symbol = "> ";
    list.highlight_style = Style{}.with_bold();
    // Two rows for four items: with the last one selected the view has to begin at "gamma". The
    // unselected row is indented by the width of the symbol, which keeps the titles in line.
    list.selected = 3;
    Buffer buffer(Rect{0, 0, 7, 2});
    list.render(buffer, buffer.area());
    EXPECT_EQ(buffer.lines(), (Lines{"  gamma", "> delta"}));
    EXPECT_TRUE(buffer.at(6, 1).style.bold);
    EXPECT_FALSE(buffer.at(6, 0).style.bold);

    list.selected = 0;
    Buffer top(Rect{0, 0, 7, 2});
    list.render(top, top.area());
    EXPECT_EQ(top.lines(), (Lines{"> alpha", "  beta "}));

    // With nothing selected no room is kept for the symbol, so the title starts at column 0.
    list.selected.reset();
    Buffer none(Rect{0, 0, 7, 1});
    list.render(none, none.area());
    EXPECT_EQ(none.lines(), (Lines{"alpha  "}));
}

TEST(TuiWidgets, ClearBlanksARectangle) {
    Buffer buffer(Rect{0, 0, 3, 2});
    buffer.set_string(0, 0, "abc", Style{}.with_bold());
    buffer.set_string(0, 1, "def", Style{});
    // Only columns 1 and 2 are cleared, on both rows, so column 0 keeps its letters. The cell must
    // equal a default one, which means the bold of "abc" goes along with the letter.
    render_clear(buffer, Rect{1, 0, 2, 2});
    EXPECT_EQ(buffer.lines(), (Lines{"a  ", "d  "}));
    EXPECT_EQ(buffer.at(1, 0), Cell{});
}

}  // namespace
}  // namespace tolv::tui
