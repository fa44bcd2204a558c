// Layout and widgets drawn on buffers.
#include <gtest/gtest.h>

#include "tui/term/widgets.h"

namespace tolv::tui {
namespace {

using Lines = std::vector<std::string>;

TEST(TuiLayout, SplitsByConstraints) {
    const Rect area{0, 0, 100, 20};
    struct Case {
        std::vector<Constraint> constraints;
        std::vector<std::uint16_t> heights;
    };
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
            EXPECT_EQ(rect.y, y);
            EXPECT_EQ(rect.width, 100);
            heights.push_back(rect.height);
            y = static_cast<std::uint16_t>(y + rect.height);
        }
        EXPECT_EQ(heights, c.heights);
    }
    const auto columns = split(Rect{2, 1, 10, 4}, Direction::Horizontal, {Constraint::percentage(40), Constraint::min(0)});
    EXPECT_EQ(columns.at(0), (Rect{2, 1, 4, 4}));
    EXPECT_EQ(columns.at(1), (Rect{6, 1, 6, 4}));
}

TEST(TuiWidgets, BlockWithTitle) {
    Buffer buffer(Rect{0, 0, 10, 3});
    Block block;
    block.title = Line(" Memories and more ");
    block.render(buffer, buffer.area());
    EXPECT_EQ(buffer.lines(), (Lines{"┌ Memorie┐", "│        │", "└────────┘"}));
    EXPECT_EQ(block.inner(buffer.area()), (Rect{1, 1, 8, 1}));
    Block rounded;
    rounded.border_kind = BorderKind::Rounded;
    Buffer small(Rect{0, 0, 2, 2});
    rounded.render(small, small.area());
    EXPECT_EQ(small.lines(), (Lines{"╭╮", "╰╯"}));
}

TEST(TuiWidgets, ParagraphWrapsAndScrolls) {
    Buffer buffer(Rect{0, 0, 8, 3});
    Paragraph paragraph;
    paragraph.lines = {Line("one two three four"), Line("abcdefghijk")};
    paragraph.wrap = true;
    paragraph.render(buffer, buffer.area());
    EXPECT_EQ(buffer.lines(), (Lines{"one two ", "three   ", "four    "}));

    Buffer scrolled(Rect{0, 0, 8, 3});
    paragraph.scroll = 2;
    paragraph.render(scrolled, scrolled.area());
    EXPECT_EQ(scrolled.lines(), (Lines{"four    ", "abcdefgh", "ijk     "}));

    Buffer cut(Rect{0, 0, 5, 2});
    Paragraph plain;
    plain.lines = {Line(std::vector<Span>{{"ab", {}}, {"cdefg", Style{}.with_bold()}})};
    plain.render(cut, cut.area());
    EXPECT_EQ(cut.lines(), (Lines{"abcde", "     "}));
    EXPECT_FALSE(cut.at(1, 0).style.bold);
    EXPECT_TRUE(cut.at(2, 0).style.bold);
}

TEST(TuiWidgets, ListKeepsTheSelectionInView) {
    List list;
    for (const char* title : {"alpha", "beta", "gamma", "delta"}) {
        list.items.push_back(ListItem{{Line(title)}, {}});
    }
    list.highlight_symbol = "> ";
    list.highlight_style = Style{}.with_bold();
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

    list.selected.reset();
    Buffer none(Rect{0, 0, 7, 1});
    list.render(none, none.area());
    EXPECT_EQ(none.lines(), (Lines{"alpha  "}));
}

TEST(TuiWidgets, ClearBlanksARectangle) {
    Buffer buffer(Rect{0, 0, 3, 2});
    buffer.set_string(0, 0, "abc", Style{}.with_bold());
    buffer.set_string(0, 1, "def", Style{});
    render_clear(buffer, Rect{1, 0, 2, 2});
    EXPECT_EQ(buffer.lines(), (Lines{"a  ", "d  "}));
    EXPECT_EQ(buffer.at(1, 0), Cell{});
}

}  // namespace
}  // namespace tolv::tui
