// Whole frames drawn from the state, compared line by line, with styles checked at chosen cells.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/output/terminal_text.h"
#include "core/json/text_lists.h"
#include "core/output/unicode_text.h"
#include "support/reference_layout.h"
#include "tui/ui/frame.h"
#include "tui/ui/renderers.h"

namespace tolv::tui {
namespace {

using Lines = std::vector<std::string>;

Buffer frame_of(const TuiApp& app, std::uint16_t width, std::uint16_t height) {
    Buffer buffer(Rect{0, 0, width, height});
    draw_frame(buffer, app);
    return buffer;
}

// The row with trailing blanks removed.
std::string row(const Buffer& buffer, std::uint16_t y) {
    std::string text = buffer.row_text(y);
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

Lines rows(const Buffer& buffer) {
    Lines lines;
    for (std::uint16_t y = 0; y < buffer.area().height; ++y) {
        lines.push_back(row(buffer, y));
    }
    return lines;
}

// The column where `needle` starts in row y (counted in cells), or -1.
int column_of(const Buffer& buffer, std::uint16_t y, std::string_view needle) {
    for (std::uint16_t x = 0; x < buffer.area().width; ++x) {
        std::string text;
        for (std::uint16_t i = x; i < buffer.area().width && text.size() < needle.size(); ++i) {
            text += buffer.at(i, y).symbol;
        }
        if (text.starts_with(needle)) {
            return x;
        }
    }
    return -1;
}

std::size_t char_count_of(std::string_view text) {
    return char_count(text);
}

// `base` and `count` times `mark` after it: one grapheme cluster.
std::string one_cluster(std::string_view base, std::string_view mark, std::size_t count) {
    std::string text(base);
    for (std::size_t i = 0; i < count; ++i) {
        text += mark;
    }
    return text;
}

TuiApp alpha_app() {
    TuiApp app("http://127.0.0.1:14242 (local)");
    app.view = TuiView::Memories;
    app.set_memory_results({MemoryRow{"m1", "Alpha", "First line\n- point", "2024-05-01", 0.5}}, 1, false);
    return app;
}

const std::string kRule = [] {
    std::string rule;
    for (int i = 0; i < 48; ++i) {
        rule += "\u2500";
    }
    return rule;
}();

TEST(TuiFrame, MemoriesViewSideBySide) {
    const TuiApp app = alpha_app();
    const Buffer buffer = frame_of(app, 100, 12);
    const Lines lines = rows(buffer);
    EXPECT_EQ(lines[0], " \u25c8 tolv   1 Dash \u258c2 Mem  3 Threads  4 Graph  5 Settings  6 WM  7 Feed");
    EXPECT_TRUE(lines[1].starts_with(" search \u2500\u2500"));
    EXPECT_EQ(lines[2], "\u203a search memories, threads, or graph");
    EXPECT_EQ(lines[4], "\u250c memories " + kRule.substr(0, 38 * 3) + "\u2510\u250c detail (J/K scroll) " +
                            kRule.substr(0, 27 * 3) + "\u2510");
    EXPECT_EQ(lines[5], "\u2502\u258c \u25cf\u25cf\u25cf\u00b7\u00b7 2024-05-01 Alpha                        \u2502"
                        "\u2502Alpha                                           \u2502");
    EXPECT_TRUE(lines[6].substr(lines[6].find("\u2502\u2502") + 6).starts_with("importance 0.50 \u00b7 2024-05-01  "));
    EXPECT_TRUE(lines[8].ends_with("\u2502First line                                      \u2502"));
    EXPECT_TRUE(lines[9].ends_with("\u2502  \u2022 point                                       \u2502"));
    EXPECT_EQ(lines[11], " \u25cf 1-1 of 1   http://127.0.0.1:14242 (local)    a add \u00b7 e edit \u00b7 d delete \u00b7 "
                         "c copy \u00b7 y id \u00b7 / search");
    // The selected row is highlighted, the header's current tab too.
    EXPECT_EQ(buffer.at(3, 5).style, fg(palette::accent, true).with_bg(palette::panel));
    EXPECT_EQ(buffer.at(column_of(buffer, 0, "\u258c2"), 0).style, fg(palette::accent, true).with_bg(palette::panel));
    EXPECT_EQ(buffer.at(column_of(buffer, 0, "3 Threads"), 0).style, fg(palette::muted));
    EXPECT_EQ(buffer.at(1, 11).style, fg(palette::accent, true));
}

// Every cell of the Memories detail pane showing `memory` is the cell that wrapping the whole memory
// and scrolling it draws.
void expect_pane_as_whole(const MemoryRow& memory, std::uint16_t width, std::uint16_t scroll) {
    TuiApp app("l");
    app.view = TuiView::Memories;
    app.set_memory_results({memory}, 1, false);
    app.detail_scroll = scroll;
    const Buffer frame = frame_of(app, width, 24);
    const auto areas = split(frame.area(), Direction::Vertical,
                             {Constraint::length(1), Constraint::length(3), Constraint::min(5), Constraint::length(1)});
    const Rect pane = split_list_detail(areas[2]).second.inner(1, 1);
    if (scroll == 0) {
        std::string start;
        for (std::uint16_t x = pane.x; x < pane.x + 2; ++x) {
            start += frame.at(x, pane.y).symbol;
        }
        EXPECT_EQ(start, memory.title.substr(0, 2));
    }
    Buffer expected(frame.area());
    std::uint16_t y = pane.y;
    for (const Line& row : reference::visible_rows(reference::memory_detail(memory), pane.width, pane.height, scroll)) {
        draw_line(expected, pane.x, y++, row, pane.width);
    }
    for (std::uint16_t row = pane.y; row < pane.bottom(); ++row) {
        for (std::uint16_t x = pane.x; x < pane.right(); ++x) {
            ASSERT_EQ(frame.at(x, row), expected.at(x, row))
                << "width " << width << " scroll " << scroll << " at " << x << "," << row << "\n"
                << memory.content.substr(0, 40);
        }
    }
}

// The detail pane lays out only the rows it shows; every cell of it is the cell that wrapping the whole
// memory and scrolling it draws, for contents of every kind and offsets up to the bound.
TEST(TuiFrame, DetailPaneMatchesTheWholeMemoryLaidOut) {
    std::string long_line;
    for (int i = 0; i < 400; ++i) {
        long_line += "word" + std::to_string(i) + (i % 7 == 0 ? "  " : " ");
    }
    const std::string contents[] = {
        "",
        "First line\n- point\n* star\n## Heading  \n> quoted  \n>>\u0301mark\n```cpp\n   indented\n\n\nlast",
        "\u6f22\u5b57\u30c6\u30ad\u30b9\u30c8\u6f22\u5b57\u30c6\u30ad\u30b9\u30c8 " + std::string(30, 'x') +
            "\r\ne\u0301\u0302 \u0301lead \U0001F468\u200D\U0001F469\u200D\U0001F467 "
            "\U0001F1EB\U0001F1F7\U0001F1E9\r\n",
        long_line,
        long_line + "\n" + long_line + "\n# " + long_line,
        "tab\there\x1b[2J\xff\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\nend\n",
        // Lines longer than the pane looks for a line's end at first (64 KiB): handed over cut short,
        // and again longer when the rows shown reach the cut, which may fall between a character and its
        // mark, between a carriage return and its line feed, or in blanks a heading's trimming removes.
        long_line + long_line + long_line + long_line + long_line + long_line + long_line + long_line + long_line +
            long_line + long_line + long_line + long_line + long_line + long_line + long_line + long_line + long_line +
            long_line + long_line + "\nafter",
        std::string(65535, 'a') + "e\u0301tail\nnext",
        std::string(65535, 'b') + "\r\nnext line",
        "# " + std::string(70000, ' ') + "word after blanks\n> " + std::string(70000, ' ') + "\u0301quoted",
        // Lines that are one long cluster, of a megabyte and past the first look for a line's end, and
        // what follows them.
        one_cluster("e", "\u0301", 100000) + " after the cluster\nnext line",
        one_cluster("w", "\u200c", 70000) + "\n" + one_cluster("> \U0001F469", "\u200d\U0001F469", 30000) + " x",
        one_cluster("", "\u1100", 50000) + "\u1161 " + one_cluster("", "\u0600", 40000) + "tail",
    };
    for (const std::string& content : contents) {
        const MemoryRow memory{"m1", "A title that is long enough to wrap in a narrow pane " + long_line.substr(0, 90),
                               content, "2024-05-01", 0.5};
        for (const std::uint16_t width : {100, 60}) {
            for (const std::uint16_t scroll : {0, 1, 2, 5, 17, 40, 333, 1126, 1129, 1131, 2500, 65535}) {
                expect_pane_as_whole(memory, width, scroll);
            }
        }
    }
}

// A code fence line (drawn in colour, blanks too) cut short right after a blank whose mark lies past
// the cut: cut there, the blank would end the last row shown, coloured; with its mark it is no blank,
// and that row breaks before it. Each offset puts another row at the pane's bottom, this one among them.
TEST(TuiFrame, DetailPaneAsksForALineCutShortAgainWhereTheCutShows) {
    std::string fence = "```" + std::string(49, 'p') + " ";
    for (int i = 0; i < 1129; ++i) {
        fence += std::string(57, 'y') + " ";
    }
    ASSERT_EQ(fence.size(), 65535u);
    fence += " \u0301rest of the line";
    const MemoryRow memory{"m1", "T", "first\n" + fence, "2024-05-01", 0.5};
    for (std::uint16_t scroll = 1100; scroll < 1150; ++scroll) {
        expect_pane_as_whole(memory, 60, scroll);
    }
}

TEST(TuiFrame, WidthThresholds) {
    TuiApp app = alpha_app();
    EXPECT_EQ(row(frame_of(app, 111, 12), 0),
              " \u25c8 tolv   1 Dash \u258c2 Mem  3 Threads  4 Graph  5 Settings  6 WM  7 Feed");
    EXPECT_EQ(row(frame_of(app, 112, 12), 0),
              " \u25c8 tolv   1 Dashboard \u258c2 Memories  3 Threads  4 Graph  5 Settings  6 Working Memory  7 Feed");
    // 91 columns stack the list above the detail; 92 put them side by side.
    const Buffer stacked = frame_of(app, 91, 20);
    EXPECT_TRUE(row(stacked, 4).starts_with("\u250c memories "));
    EXPECT_EQ(column_of(stacked, 4, "\u250c detail"), -1);
    EXPECT_NE(column_of(frame_of(app, 92, 20), 4, "\u250c detail"), -1);
    // A selection past the list shows no highlight and the placeholder.
    app.selected_memory = 1;
    const Buffer none = frame_of(app, 100, 12);
    EXPECT_NE(column_of(none, 5, "No memory selected"), -1);
    EXPECT_EQ(column_of(none, 5, "\u258c"), -1);
}

TEST(TuiFrame, SearchBar) {
    TuiApp app = alpha_app();
    app.mode = InputMode::Search;
    Buffer buffer = frame_of(app, 100, 12);
    EXPECT_EQ(row(buffer, 2), "\u203a \u2588");
    EXPECT_EQ(buffer.at(0, 1).style, fg(palette::accent));
    app.search_query = "alp";
    app.mode = InputMode::Normal;
    buffer = frame_of(app, 100, 12);
    EXPECT_EQ(row(buffer, 2), "\u203a alp");
    EXPECT_EQ(buffer.at(0, 1).style, fg(palette::muted));
    // No search bar in the Dashboard, even in the search mode.
    app.view = TuiView::Dashboard;
    app.mode = InputMode::Search;
    EXPECT_EQ(column_of(frame_of(app, 100, 30), 1, "search"), -1);
}

TEST(TuiFrame, StatusBadges) {
    struct Case {
        std::string status;
        std::uint64_t tick;
        std::string icon;
        Rgb colour;
    };
    const Case cases[] = {
        {"Error: backend down", 0, "!", palette::red},
        {"Loading\u2026", 3, "\u2838", palette::accent},
        {"Loading\u2026", 13, "\u2838", palette::accent},
        {"Saving\u2026", 0, "\u280b", palette::accent},
        {"Ready", 0, "\u2713", palette::green},
        {"Ready to go", 0, "\u25cf", palette::accent},
        {"Saved \u00b7 memory refreshed", 0, "\u2713", palette::green},
        {"LAN settings unavailable", 0, "\u25cf", palette::amber},
        {"Content is required", 0, "\u25cf", palette::amber},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(status_icon(c.status, c.tick), c.icon) << c.status;
        EXPECT_EQ(status_colour(c.status), c.colour) << c.status;
    }
    TuiApp app(std::string(60, 'x'));
    app.set_error("down");
    const Buffer buffer = frame_of(app, 160, 30);
    EXPECT_EQ(row(buffer, 29), " ! Error: down   " + std::string(47, 'x') + "\u2026    1-7 tabs \u00b7 r refresh \u00b7 ? "
                                                                                "help \u00b7 q quit");
    EXPECT_EQ(buffer.at(1, 29).style, fg(palette::red, true));
    EXPECT_EQ(buffer.at(20, 29).style, fg(palette::dim));
    const std::pair<TuiView, std::string_view> hints[] = {
        {TuiView::Threads, "Enter transcript \u00b7 / search \u00b7 n/p page"},
        {TuiView::Feed, "j/k move \u00b7 J/K detail \u00b7 n/p page"},
        {TuiView::Settings, "l LAN \u00b7 i allowlist \u00b7 r refresh"},
    };
    for (const auto& [view, hint] : hints) {
        EXPECT_EQ(view_hint(view), hint);
    }
}

// The footer after a search: "1 results" is a letter longer than "1-1 of 1", and the row that held
// the whole footer before must still end with the hint's last letter; the label gives way.
TEST(TuiFrame, FooterKeepsTheHintWholeAfterASearch) {
    const std::string hint = "    a add \u00b7 e edit \u00b7 d delete \u00b7 c copy \u00b7 y id \u00b7 / search";
    TuiApp app = alpha_app();
    struct Case {
        std::string status;
        std::uint16_t width;
        std::string footer;
    };
    const Case cases[] = {
        {"1-1 of 1", 100, " \u25cf 1-1 of 1   http://127.0.0.1:14242 (local)" + hint},
        {"Searching\u2026", 100, " \u280b Searching\u2026   http://127.0.0.1:14242 (loc\u2026" + hint},
        {"1 results", 100, " \u25cf 1 results   http://127.0.0.1:14242 (loca\u2026" + hint},
        {"1 results", 101, " \u25cf 1 results   http://127.0.0.1:14242 (local)" + hint},
        {"1 results", 80, " \u25cf 1 results   http://1\u2026" + hint},
        // No label leaves room for the hint: the label is cut as ever and the row at the screen's edge.
        {"Error: " + std::string(60, 'e'), 100,
         " ! Error: " + std::string(60, 'e') + "   http://127.0.0.1:14242 (loc"},
        // A status that holds a server's error page fills the row with its start.
        {"Error: " + std::string(100000, 'e') + "\u00e9tail", 100, " ! Error: " + std::string(90, 'e')},
    };
    for (const Case& c : cases) {
        app.status = c.status;
        const Buffer buffer = frame_of(app, c.width, 12);
        EXPECT_EQ(row(buffer, 11), c.footer) << c.status << " at " << c.width;
    }
}

TEST(TuiFrame, Overlays) {
    TuiApp app = alpha_app();
    app.mode = InputMode::ConfirmDelete;
    Buffer buffer = frame_of(app, 120, 40);
    const int question = column_of(buffer, 17, "Delete this memory?");
    EXPECT_NE(question, -1);
    EXPECT_EQ(buffer.at(static_cast<std::uint16_t>(question), 17).style, fg(palette::red, true));
    EXPECT_NE(column_of(buffer, 19, "Alpha"), -1);
    EXPECT_NE(column_of(buffer, 21, "y: confirm   n / Esc: cancel"), -1);
    EXPECT_NE(column_of(buffer, 16, "\u250c confirm "), -1);

    app.mode = InputMode::AddMemory;
    app.editor_title = "T";
    app.editor_content = "ab\ncd\n";
    buffer = frame_of(app, 80, 24);
    EXPECT_NE(column_of(buffer, 3, "\u250c NEW MEMORY "), -1);
    EXPECT_NE(column_of(buffer, 6, "T\u2588"), -1);
    EXPECT_EQ(buffer.at(9, 5).style, fg(palette::accent));   // the focused title's frame
    EXPECT_EQ(buffer.at(9, 9).style, fg(palette::muted));    // the content's
    EXPECT_NE(column_of(buffer, 16, "6 chars \u00b7 2 lines"), -1);
    EXPECT_NE(column_of(buffer, 17, "Tab: switch field  \u00b7  Ctrl+S: create  \u00b7  Enter: next/newline"), -1);

    app.mode = InputMode::Help;
    buffer = frame_of(app, 100, 40);
    EXPECT_NE(column_of(buffer, 5, "\u25c8 VANTOREL ORVANE TUI \u25c8"), -1);
    EXPECT_NE(column_of(buffer, 32, "  i         Edit IP allowlist"), -1);
    EXPECT_NE(column_of(buffer, 34, "Press ? or Esc to close"), -1);

    app.mode = InputMode::EditAllowlist;
    app.allowlist_input = "10.0.0.1, 10.0.0.2";
    buffer = frame_of(app, 100, 40);
    EXPECT_NE(column_of(buffer, 14, "\u250c IP ALLOWLIST "), -1);
    EXPECT_NE(column_of(buffer, 18, "10.0.0.1, 10.0.0.2"), -1);
}

TEST(TuiFrame, ServerTextCannotDriveTheTerminal) {
    TuiApp app("l");
    app.view = TuiView::Memories;
    app.set_memory_results({MemoryRow{"m1", "a\x1b[31mb", "c\x07", "", 0.5}}, 1, false);
    const Buffer buffer = frame_of(app, 100, 12);
    EXPECT_NE(column_of(buffer, 5, "a\uFFFD[31mb"), -1);
    for (std::uint16_t y = 0; y < 12; ++y) {
        EXPECT_EQ(buffer.row_text(y).find('\x1b'), std::string::npos);
    }
}

// A pane that wraps text: the app showing `text` in it on a terminal of the given size, and where
// the pane lies in the frame.
struct WrappingPane {
    const char* name;
    TuiApp (*app)(const std::string& text);
    Rect (*area)(const Rect& frame);
    bool text_first;  // the text starts the pane (else it follows the first empty row)
};

Rect detail_pane(const Rect& frame) {
    const auto areas = split(frame, Direction::Vertical,
                             {Constraint::length(1), Constraint::length(3), Constraint::min(5), Constraint::length(1)});
    return split_list_detail(areas[2]).second.inner(1, 1);
}

Rect feed_pane(const Rect& frame) {
    const auto areas = split(frame, Direction::Vertical, {Constraint::length(1), Constraint::min(5), Constraint::length(1)});
    return split_list_detail(areas[1]).second.inner(1, 1);
}

Rect document_pane(const Rect& frame) {
    const auto areas = split(frame, Direction::Vertical, {Constraint::length(1), Constraint::min(5), Constraint::length(1)});
    return areas[1].inner(1, 1);
}

Rect editor_pane(const Rect& frame) {
    const auto rows = split(centered_rect(80, 70, frame).inner(1, 1), Direction::Vertical,
                            {Constraint::length(1), Constraint::length(3), Constraint::length(1), Constraint::min(3),
                             Constraint::length(1), Constraint::length(1)});
    return rows[3].inner(1, 1);
}

const WrappingPane kWrappingPanes[] = {
    {"memory detail",
     [](const std::string& text) {
         TuiApp app("l");
         app.view = TuiView::Memories;
         app.set_memory_results({MemoryRow{"m1", "T", text, "", 0.5}}, 1, false);
         return app;
     },
     detail_pane, false},
    {"transcript",
     [](const std::string& text) {
         TuiApp app("l");
         app.view = TuiView::Threads;
         app.set_thread_results({ThreadRow{"t1", "T", "", "s", "", 1}}, 1, false);
         app.thread_transcript = text;
         return app;
     },
     detail_pane, false},
    {"feed detail",
     [](const std::string& text) {
         TuiApp app("l");
         app.view = TuiView::Feed;
         app.set_feed_results({FeedEventRow{"", "x", "T", text, "", "", "", false}}, 1);
         return app;
     },
     feed_pane, false},
    {"Working Memory",
     [](const std::string& text) {
         TuiApp app("l");
         app.view = TuiView::WorkingMemory;
         app.set_working_memory(WorkingMemoryDoc{"d", text, true});
         return app;
     },
     document_pane, false},
    {"editor",
     [](const std::string& text) {
         TuiApp app("l");
         app.open_memory_editor("T", text);
         return app;
     },
     editor_pane, true},
};

// The text as the screen shows it, blanks left out: controls and undecodable bytes as U+FFFD, tabs
// (drawn as blanks) and blanks gone.
std::string drawn_without_blanks(std::string_view text) {
    std::string drawn = tolv::reference::neutralised(text);
    std::erase_if(drawn, [](char c) { return c == ' ' || c == '\t'; });
    return drawn;
}

// Lines of pasted code, tables and tool output: every character of them is on the screen, in order,
// in every pane that wraps, and no row runs past the pane's edge (the border after it stays whole).
TEST(TuiFrame, EveryCharacterOfALineIsOnTheScreen) {
    std::string x_tabs;
    for (int i = 0; i < 30; ++i) {
        x_tabs += "x\t";
    }
    const std::string texts[] = {
        x_tabs + "END-OF-XTAB",
        std::string(100, '\t') + "VISIBLE-AFTER-TABS",
        "name\tsize\tkind\nalpha\t12\tfile\nbeta-gamma-delta-epsilon\t3456789\tfolder\tEND",
        "carriage\rreturns\rin\rthe\rmiddle\r\rEND",
        "\x1b[31mred\x1b[0m\x1b]0;title\x07tail\x1b[2J\x1b[H\x1b" "c\x9b" "END",
        "c1:\xc2\x80\xc2\x85\xc2\x9b" "31m\xc2\x9d" "8;;u\xc2\x9c\xc2\x9f" "END",
        "bytes:\xff\xfe\xc0\xaf\xed\xa0\x80\xf0\x9f\x91" "x\xe6\x97" "END",
        "mixed\t\xff\xcc\x81\t\xcc\x81x\x1b\xcc\x81\t\x7f\x01\x02\x03\x04\x05\x06\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17"
        "\x18\x19\x1a\x1c\x1d\x1e\x1f\u6f22\t\u5b57END",
    };
    for (const WrappingPane& pane : kWrappingPanes) {
        for (const std::uint16_t width : {20, 40, 58}) {
            // The terminal whose pane is `width` columns wide.
            std::uint16_t columns = width;
            while (pane.area(Rect{0, 0, columns, 120}).width < width) {
                ++columns;
            }
            ASSERT_EQ(pane.area(Rect{0, 0, columns, 120}).width, width) << pane.name;
            for (const std::string& text : texts) {
                const Buffer frame = frame_of(pane.app(text), columns, 120);
                const Rect area = pane.area(frame.area());
                std::string shown;
                bool in_text = pane.text_first;
                for (std::uint16_t y = area.y; y < area.bottom(); ++y) {
                    std::string row_text;
                    for (std::uint16_t x = area.x; x < area.right(); ++x) {
                        row_text += frame.at(x, y).symbol;
                    }
                    if (in_text) {
                        shown += row_text;
                    }
                    in_text = in_text || row_text == std::string(width, ' ');
                    EXPECT_EQ(frame.at(area.right(), y).symbol, "\u2502") << pane.name << " " << width << " row " << y;
                }
                std::string expected;
                for (std::string_view line : collect_line_refs(text)) {
                    expected += drawn_without_blanks(line);
                }
                std::erase(shown, ' ');
                EXPECT_EQ(shown, expected) << pane.name << " at " << width << ": " << text;
            }
        }
    }
}

// A tab reaches the next multiple of 8 columns from its row's start, never past the row's end, and the
// wrap counts the columns it takes.
TEST(TuiFrame, TabsAreBlanksToTheNextStop) {
    struct Case {
        std::string text;
        std::uint16_t width;
        Lines rows;
    };
    const Case cases[] = {
        {"a\tbc\td", 20, {"a       bc      d"}},
        {"\t\t\tEND", 20, {"                    ", "END"}},
        {"x\tx\tx\tEND", 20, {"x       x       x   ", "END"}},
        {"abcdefg\t\tz", 9, {"abcdefg  ", "z"}},
        {"name\tsize\nalpha-beta\t12", 20, {"name    size", "alpha-beta      12"}},
    };
    for (const Case& c : cases) {
        std::uint16_t columns = c.width;
        while (editor_pane(Rect{0, 0, columns, 60}).width < c.width) {
            ++columns;
        }
        const Buffer narrow = frame_of(kWrappingPanes[4].app(c.text), columns, 60);
        const Rect area = editor_pane(narrow.area());
        ASSERT_EQ(area.width, c.width);
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            std::string row_text;
            for (std::uint16_t x = area.x; x < area.right(); ++x) {
                row_text += narrow.at(x, static_cast<std::uint16_t>(area.y + i)).symbol;
            }
            while (!row_text.empty() && row_text.back() == ' ' && row_text.size() > c.rows[i].size()) {
                row_text.pop_back();
            }
            EXPECT_EQ(row_text, c.rows[i]) << c.text << " row " << i;
        }
    }
}

// The frame drawn with the memo is, cell for cell, the frame drawn without one.
void expect_memo_changes_nothing(const TuiApp& app, FrameMemo& memo, std::uint16_t width, std::uint16_t height,
                                 const std::string& what) {
    Buffer with(Rect{0, 0, width, height});
    draw_frame(with, app, &memo);
    const Buffer without = frame_of(app, width, height);
    for (std::uint16_t y = 0; y < height; ++y) {
        for (std::uint16_t x = 0; x < width; ++x) {
            ASSERT_EQ(with.at(x, y), without.at(x, y)) << what << " width " << width << " at " << x << "," << y;
        }
    }
}

// Rows of long lines are kept from frame to frame: scrolled down and back, at another width, and after
// the text changed where it lies (same address, same size: at its start, near the rows shown, at its
// end), grew or shrank, every frame is the frame drawn afresh.
TEST(TuiFrame, FramesDrawnWithAMemoAreFramesDrawnWithout) {
    std::string words;
    for (int i = 0; i < 7000; ++i) {
        words += "word" + std::to_string(i) + (i % 7 == 0 ? "\t" : " ");
    }
    std::string zero_width;
    for (int i = 0; i < 20000; ++i) {
        zero_width += i % 500 == 0 ? "z" : "\u200b";
    }
    std::string wide;
    for (int i = 0; i < 15000; ++i) {
        wide += i % 13 == 0 ? "e\u0301 " : "\u6f22";
    }
    const std::string contents[] = {
        "first\n" + words + "\nlast line",
        "# " + words + "\n- " + words,
        zero_width + "\nafter",
        wide,
        std::string(70000, 'a') + "\u0301" + std::string(70000, 'b'),
        one_cluster("e", "\u0301", 60000) + " after\n" + one_cluster("w", "\u200c", 30000),
    };
    for (const std::string& content : contents) {
        TuiApp app("l");
        app.view = TuiView::Memories;
        app.set_memory_results({MemoryRow{"m1", "T", content, "", 0.5}}, 1, false);
        FrameMemo memo;
        const std::uint16_t scrolls[] = {0, 900, 899, 901, 1800, 2, 65535, 400};
        const auto scroll_through = [&](const std::string& what) {
            for (const std::uint16_t width : {100, 60, 100}) {
                for (const std::uint16_t scroll : scrolls) {
                    app.detail_scroll = scroll;
                    expect_memo_changes_nothing(app, memo, width, 20, what + " scroll " + std::to_string(scroll));
                }
            }
        };
        scroll_through("as loaded");
        std::string& text = app.memories[0].content;
        const char* const before = text.data();
        for (const std::size_t at : {std::size_t{3}, text.size() / 3, text.size() / 2, text.size() - 1}) {
            text[at] = text[at] == ' ' ? 'Q' : ' ';
            ASSERT_EQ(text.data(), before);
            scroll_through("changed at " + std::to_string(at));
        }
        text.resize(text.size() * 2 / 3);
        scroll_through("shrunk");
        text += " and more words at the end";
        scroll_through("grown");
    }
}

// The Working Memory view and the editor keep their rows too; the editor's counts follow every change.
TEST(TuiFrame, WorkingMemoryAndEditorWithAMemo) {
    std::string words;
    for (int i = 0; i < 9000; ++i) {
        words += "w" + std::to_string(i) + " ";
    }
    TuiApp app("l");
    app.view = TuiView::WorkingMemory;
    app.set_working_memory(WorkingMemoryDoc{"d", words + "\n" + words, true});
    FrameMemo memo;
    for (const std::uint16_t scroll : {0, 900, 1800, 899, 65535, 0}) {
        app.wm_scroll = scroll;
        expect_memo_changes_nothing(app, memo, 80, 24, "working memory " + std::to_string(scroll));
    }
    app.working_memory->content[100] = 'X';
    app.wm_scroll = 900;
    expect_memo_changes_nothing(app, memo, 80, 24, "working memory changed");

    app.open_memory_editor("T", words);
    app.editor_focus = EditorFocus::Content;
    const auto edited = [&](const std::string& what) { expect_memo_changes_nothing(app, memo, 80, 24, what); };
    edited("opened");
    app.editor_content += "\u00e9\n";
    edited("typed");
    app.editor_content.resize(app.editor_content.size() - 3);
    edited("erased");
    app.editor_content += "\xc3";
    edited("half a character");
    app.editor_content += "\xa9";
    edited("its other half");
    app.editor_content[0] = '\n';
    edited("changed at the start");
    app.editor_content.clear();
    edited("emptied");
    // Marks typed after a cluster that is already long, a letter after them, then erased again.
    app.editor_content = one_cluster("e", "\u0301", 40000);
    edited("one long cluster");
    for (const char* typed : {"\u0301", "\u0301\u0301", "x", "\u0301"}) {
        app.editor_content += typed;
        edited(std::string("typed ") + typed);
    }
    app.editor_content.resize(app.editor_content.size() - 5);
    edited("erased back into the cluster");
}

// A cluster is one cell, of its first 32 characters; the rest of it takes rows of no width (64
// characters each) before what follows it, in the detail pane and in the editor, where the cursor
// after the cluster moves on a row once the row before it holds 64 characters of no width.
TEST(TuiFrame, ALongClusterIsOneCellAndItsRestRowsOfNoWidth) {
    const std::string cell = one_cluster("e", "\u0301", 31);
    TuiApp detail("l");
    detail.view = TuiView::Memories;
    detail.set_memory_results({MemoryRow{"m1", "T", one_cluster("e", "\u0301", 200) + "\nafter", "", 0.5}}, 1, false);
    const Buffer frame = frame_of(detail, 100, 24);
    const Rect pane = detail_pane(frame.area());
    // Rows of the pane: the title, the facts, a blank row, then the content.
    const auto pane_row = [&](std::uint16_t y) {
        std::vector<std::string> cells;
        for (std::uint16_t x = pane.x; x < pane.right(); ++x) {
            cells.push_back(frame.at(x, static_cast<std::uint16_t>(pane.y + y)).symbol);
        }
        return cells;
    };
    std::vector<std::string> first(pane.width, " ");
    first[0] = cell;
    EXPECT_EQ(pane_row(3), first);
    EXPECT_EQ(pane_row(4), std::vector<std::string>(pane.width, " "));
    EXPECT_EQ(pane_row(5), std::vector<std::string>(pane.width, " "));
    std::vector<std::string> after(pane.width, " ");
    for (std::size_t i = 0; i < 5; ++i) {
        after[i] = std::string(1, "after"[i]);
    }
    EXPECT_EQ(pane_row(6), after);

    struct Case {
        std::size_t marks;
        std::uint16_t cursor_row;
    };
    // The marks after the first 31 come 64 to a row, the first row's after the cluster's cell.
    for (const Case& c : {Case{31, 0}, Case{95, 0}, Case{96, 1}, Case{200, 2}, Case{223, 2}, Case{224, 3}}) {
        TuiApp app("l");
        app.open_memory_editor("T", one_cluster("e", "\u0301", c.marks));
        app.editor_focus = EditorFocus::Content;
        const Buffer editor = frame_of(app, 80, 24);
        const Rect area = editor_pane(editor.area());
        for (std::uint16_t y = 0; y < 5; ++y) {
            const auto at = [&](std::uint16_t x) {
                return editor.at(static_cast<std::uint16_t>(area.x + x), static_cast<std::uint16_t>(area.y + y)).symbol;
            };
            EXPECT_EQ(at(0), y == 0 ? cell : y == c.cursor_row ? "\u2588" : " ") << c.marks << " row " << y;
            EXPECT_EQ(at(1), y == 0 && c.cursor_row == 0 ? "\u2588" : " ") << c.marks << " row " << y;
        }
    }
}

TEST(TuiFrame, DashboardHeroAndCards) {
    TuiApp app("http://h (remote)");
    // A body of 24 rows (26 in all) gives the compact hero, 25 the emblem.
    Buffer compact = frame_of(app, 100, 26);
    EXPECT_EQ(row(compact, 1), " tolv  /  memory graph command center  /  remote");
    EXPECT_EQ(row(compact, 2), " 2  memories   6  working memory   7  feed   /  search");
    Buffer tall = frame_of(app, 120, 27);
    EXPECT_NE(column_of(tall, 14, "AI that remembers your world  /  remote"), -1);
    EXPECT_EQ(tall.at(4, 1).style, fg(Rgb{6, 182, 212}, true));
    EXPECT_EQ(tall.at(4, 2).style, fg(Rgb{34, 211, 238}, true));
    EXPECT_NE(column_of(tall, 16, "--"), -1);
    EXPECT_NE(column_of(tall, 16, "\u25cb \u2026"), -1);
    EXPECT_NE(column_of(tall, 20, "waiting for backend telemetry"), -1);

    app.set_dashboard(DashboardStats{"claude", 12, 3, 4, 5, 6, 7, 8, 9}, {MemoryRow{"m", "Alpha", "", "2024-01-01", 1.0}});
    tall = frame_of(app, 120, 40);
    EXPECT_NE(column_of(tall, 16, "12"), -1);
    EXPECT_NE(column_of(tall, 16, "\u25cf online"), -1);
    EXPECT_EQ(row(tall, 20), "3 crystals \u00b7 6 communities \u00b7 7 labels \u00b7 8 nodes \u00b7 9 relationships \u00b7 "
                             "top source: claude");
    EXPECT_EQ(row(tall, 23), "\u25cf\u25cf\u25cf\u25cf\u25cf  2024-01-01  Alpha");
    EXPECT_EQ(row(tall, 39), " \u2713 Ready   http://h (remote)    1-7 tabs \u00b7 r refresh \u00b7 ? help \u00b7 q quit");
}

// The hero's word is the label's own last word: a loopback server whose name or path holds "remote"
// is still local.
TEST(TuiFrame, DashboardModeWordIsTheLabelsVerdict) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://remote.localhost:4242 (local)", "local"},
        {"http://127.0.0.1/remote (local)", "local"},
        {"http://***@memory.example (remote)", "remote"},
    };
    for (const auto& [label, word] : cases) {
        const TuiApp app(label);
        EXPECT_EQ(row(frame_of(app, 100, 26), 1), " tolv  /  memory graph command center  /  " + word) << label;
    }
}

TEST(TuiFrame, PulseSignal) {
    EXPECT_EQ(pulse_signal(20, 0), "\u2726\u2022\u00b7     \u254c\u254c  ");
    EXPECT_EQ(char_count_of(pulse_signal(100, 0)), 72u);
    EXPECT_EQ(char_count_of(pulse_signal(3, 0)), 12u);
    EXPECT_TRUE(pulse_signal(20, 1).starts_with("\u2022\u00b7     \u254c\u254c"));
}

TEST(TuiFrame, GraphGroups) {
    TuiApp app("l");
    app.view = TuiView::Graph;
    GraphSnapshot graph;
    for (int i = 0; i < 25; ++i) {
        graph.nodes.push_back({"p" + std::to_string(i), "Person " + std::to_string(i), "PERSON"});
    }
    graph.nodes.push_back({"x", "Thing", "GADGET"});
    for (int i = 0; i < 7; ++i) {
        graph.edges.push_back({"p0", "p" + std::to_string(i + 1), "knows"});
    }
    graph.edges.push_back({"p1", "p1", "self"});
    graph.edges.push_back({"x", "missing", "owns"});
    app.set_graph_results(graph, true);
    const Buffer buffer = frame_of(app, 100, 60);
    Lines lines = rows(buffer);
    EXPECT_TRUE(lines[4].starts_with("\u250c \u25c6 Kdiredava Graph (search results \u00b7 J/K scroll) "));
    EXPECT_EQ(lines[5], "\u2502\u25c6   GADGET (1)" + std::string(84, ' ') + "\u2502");
    const auto inner = [&](std::size_t index) {
        std::string text = lines[index].substr(3);  // past the border
        text = text.substr(0, text.rfind("\u2502"));
        while (!text.empty() && text.back() == ' ') {
            text.pop_back();
        }
        return text;
    };
    EXPECT_EQ(inner(6), "  \u25cf Thing");
    EXPECT_EQ(inner(7), "      \u2500\u25b6 owns \u2500\u25b6 ?");
    EXPECT_EQ(inner(8), "usr PERSON (25)");
    EXPECT_EQ(inner(9), "  \u25cf Person 0");
    EXPECT_EQ(inner(10), "      \u2500\u25b6 knows \u2500\u25b6 Person 1");
    EXPECT_EQ(inner(15), "      \u2026 +2 more");
    EXPECT_EQ(inner(16), "  \u25cf Person 1");
    EXPECT_EQ(inner(17), "      \u25c0\u2500\u2500 knows \u25c0\u2500\u2500 Person 0");
    EXPECT_EQ(inner(18), "      \u2500\u25b6 self \u2500\u25b6 Person 1");
    EXPECT_EQ(app.status, "26 entities \u00b7 9 relationships \u00b7 0 communities");
    std::size_t more = 0;
    for (const auto& line : lines) {
        more += line.find("  \u2026 +5 more") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(more, 1u);
}

TEST(TuiFrame, SettingsAndWorkingMemory) {
    TuiApp app("l");
    app.view = TuiView::Settings;
    EXPECT_NE(column_of(frame_of(app, 100, 30), 2, "Loading settings\u2026"), -1);
    SettingsSnapshot failed;
    failed.provider = "error: down";
    failed.embedding_status = "error: down";
    failed.remote_access = "error: down";
    failed.access_error = "backend returned HTTP 500: x";
    app.set_settings(failed);
    Lines lines = rows(frame_of(app, 100, 30));
    const auto has = [&](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("  Active provider   error: down"));
    EXPECT_TRUE(has("  Embedding         error: down"));
    EXPECT_FALSE(has("LLM"));
    EXPECT_TRUE(has("  Status            error: down"));
    EXPECT_TRUE(has("  LAN settings      backend returned HTTP 500: x"));
    EXPECT_FALSE(has("l toggle Same-Wi-Fi"));

    SettingsSnapshot open;
    open.access = AccessSettings{{}, true};
    app.set_settings(open);
    lines = rows(frame_of(app, 100, 30));
    EXPECT_TRUE(has("  LAN settings") == false);
    EXPECT_TRUE(has("  Same-Wi-Fi        on (0.0.0.0)"));
    EXPECT_TRUE(has("  IP allowlist      all devices allowed"));
    EXPECT_TRUE(has("  l toggle Same-Wi-Fi access \u00b7 i edit IP allowlist"));

    app.view = TuiView::WorkingMemory;
    app.set_working_memory(WorkingMemoryDoc{"2024-06-01", "# Today\n- a", true});
    lines = rows(frame_of(app, 100, 30));
    EXPECT_TRUE(lines[1].starts_with("\u250c Working Memory (J/K scroll) "));
    EXPECT_TRUE(has("Working Memory \u00b7 2024-06-01"));
    EXPECT_TRUE(has("\u2502  \u2022 a"));
    app.set_working_memory(WorkingMemoryDoc{"", "text", false});
    lines = rows(frame_of(app, 100, 30));
    EXPECT_TRUE(has("\u25c7 No Working Memory for today yet."));
    EXPECT_FALSE(has("text"));
}

// Every view under every overlay on terminals from nothing at all to a sliver: whatever does not
// fit is cut, nothing is drawn outside the frame (the sanitizers watch), and the status bar stays on
// the last row once the frame has room for it.
TEST(TuiFrame, TinyTerminalsClipEveryViewAndOverlay) {
    TuiApp app(std::string(70, 'h') + " (remote)");
    const std::string wide = "\u6f22\u5b57\u30c6\u30ad\u30b9\u30c8 \u2014 long\ttext\x1b[2J " + std::string(200, 'w');
    app.set_memory_results({MemoryRow{"m1", wide, wide + "\n# h\n- b\n> q\n```", "2024-01-01", 2.5}}, 1, false);
    app.set_thread_results({ThreadRow{"t1", wide, wide, "src", "2024-01-02", 123456}}, 1, false);
    app.thread_transcript = "[user] " + wide + "\nassistant: x\n";
    app.set_feed_results({FeedEventRow{"e1", "memory_flag", wide, wide, "HIGH", "2024-01-03T00:00:00", "s", true}}, 1);
    app.set_graph_results(GraphSnapshot{{{"n1", wide, "PERSON"}, {"n2", "b", "\u00e9t\u00e9"}},
                                        {{"n1", "n2", wide}, {"n2", "n1", "r"}, {"n1", "n1", "self"}},
                                        2},
                          false);
    SettingsSnapshot settings;
    settings.provider = wide;
    settings.purposes = {{"default", wide}};
    settings.providers = {wide};
    settings.access = AccessSettings{{wide}, true};
    app.set_settings(settings);
    app.set_working_memory(WorkingMemoryDoc{"2024-01-04", wide + "\n" + wide, true});
    app.set_dashboard(DashboardStats{wide, -1, 2, 3, 4, 5, 6, 7, 8}, {MemoryRow{"m", wide, "", "", -1.0}});
    app.search_query = wide;
    app.editor_title = wide;
    app.editor_content = wide + "\n\n";
    app.allowlist_input = wide;
    app.status = "Error: " + wide;
    app.detail_scroll = 65535;

    const std::pair<std::uint16_t, std::uint16_t> sizes[] = {{0, 0}, {1, 1}, {0, 5}, {5, 0}, {2, 3},
                                                             {7, 2}, {3, 30}, {13, 7}, {40, 9}};
    for (std::size_t view = 0; view < kViewCount; ++view) {
        for (const InputMode mode : {InputMode::Normal, InputMode::Search, InputMode::EditMemory, InputMode::AddMemory,
                                     InputMode::EditAllowlist, InputMode::ConfirmDelete, InputMode::Help}) {
            app.view = static_cast<TuiView>(view);
            app.mode = mode;
            for (const auto& [width, height] : sizes) {
                SCOPED_TRACE(testing::Message() << "view " << view << " mode " << static_cast<int>(mode) << " "
                                                << width << "x" << height);
                const Buffer buffer = frame_of(app, width, height);
                ASSERT_EQ(buffer.lines().size(), height);
                for (const std::string& line : buffer.lines()) {
                    EXPECT_LE(display_width(line), width);
                    EXPECT_EQ(line.find('\x1b'), std::string::npos);
                }
                if (height >= 10 && width >= 2 && mode != InputMode::Help && mode != InputMode::EditMemory &&
                    mode != InputMode::AddMemory) {
                    EXPECT_TRUE(row(buffer, static_cast<std::uint16_t>(height - 1)).starts_with(" !"));
                }
            }
        }
    }
}

}  // namespace
}  // namespace tolv::tui
