// Text functions, rows, details and markup of the interface's renderers.
#include <gtest/gtest.h>

#include <cmath>

#include "tui/ui/renderers.h"

namespace tolv::tui {
namespace {

// Joins the spans of a line and drops their styles, so a check made through it covers wording and
// spacing but not colour. Tests that care about colour compare the spans themselves.
std::string text_of(const Line& line) {
    std::string text;
    for (const auto& part : line.spans) {
        text += part.text;
    }
    return text;
}

TEST(TuiRenderers, ClipLine) {
    // The limit counts characters, not bytes, and includes the ellipsis: five Japanese characters
    // at 3 become two plus the ellipsis. At 0 a non-empty text still yields the ellipsis, so the
    // result can exceed the limit. Only the newline turns into a space; a carriage return stays.
    const std::tuple<std::string, std::size_t, std::string> cases[] = {
        {"abcdef", 4, "abc\u2026"},   {"abcd", 4, "abcd"},     {"a\nb", 5, "a b"},
        {"日本語です", 3, "日本\u2026"}, {"x", 0, "\u2026"},      {"", 0, ""},
        {"a\r\nb", 9, "a\r b"},
    };
    for (const auto& [text, max, clipped] : cases) {
        EXPECT_EQ(clip_line(text, max), clipped) << text;
    }
}

TEST(TuiRenderers, ImportanceBar) {
    // Filled cells are the value times the width, rounded, with halves going up: 0.5 * 5 = 2.5
    // fills three, 0.29 * 5 = 1.45 fills one. Values outside 0 to 1 are clamped.
    const std::pair<double, const char*> cases[] = {
        {0.5, "●●●··"}, {0.0, "·····"}, {1.7, "●●●●●"}, {0.9, "●●●●●"}, {-1.0, "·····"}, {0.29, "●····"},
    };
    for (const auto& [value, bar] : cases) {
        EXPECT_EQ(importance_bar(value, 5), bar) << value;
    }
    // NaN passes through ordinary comparisons unclamped, so it needs its own case; it must give an
    // empty bar of full width.
    EXPECT_EQ(importance_bar(std::nan(""), 3), "···");
}

TEST(TuiRenderers, BadgesAndLabels) {
    // Severity matches in any letter case, and an empty one falls back to the muted style.
    EXPECT_EQ(severity_style("HIGH"), fg(palette::red, true));
    EXPECT_EQ(severity_style("Critical"), fg(palette::red, true));
    EXPECT_EQ(severity_style("Warning"), fg(palette::amber));
    EXPECT_EQ(severity_style("low"), fg(palette::muted));
    EXPECT_EQ(severity_style(""), fg(palette::muted));
    // memory_alert carries two keywords: its label must take the mem prefix, not the flag prefix
    // that user_alert gets.
    const std::tuple<const char*, const char*, Rgb> kinds[] = {
        {"crystal_formed", "insight:crystal_formed", palette::violet},
        {"user_alert", "flag:user_alert", palette::amber},
        {"memory_alert", "mem:memory_alert", palette::amber},
        {"library_sync", "src:library_sync", palette::accent},
        {"other", "event:other", palette::accent},
    };
    for (const auto& [type, label, colour] : kinds) {
        EXPECT_EQ(feed_kind_label(type), label);
        EXPECT_EQ(kind_colour(type), colour) << type;
    }
}

TEST(TuiRenderers, MarkdownLines) {
    struct Case {
        const char* line;
        std::vector<std::pair<std::string, Style>> spans;
    };
    // A heading needs no space after its marks, but a bullet does, so "-word" stays plain text.
    // Headings and quotes lose trailing blanks while bullets and plain lines keep them, and a
    // blank line gives no spans at all.
    const Case cases[] = {
        {"## Heading  ", {{"Heading", fg(palette::violet, true)}}},
        {"#Word", {{"Word", fg(palette::violet, true)}}},
        {"  - item ", {{"  \u2022 ", fg(palette::accent)}, {"item ", {}}}},
        {"-word", {{"-word", {}}}},
        {">> quoted ", {{"  quoted", fg(palette::muted)}}},
        {"   ```cpp", {{"```cpp", fg(palette::amber)}}},
        {"plain  ", {{"plain  ", {}}}},
        {"   ", {}},
    };
    for (const auto& c : cases) {
        const Line line = render_markdown_line(c.line);
        std::vector<std::pair<std::string, Style>> spans;
        for (const auto& part : line.spans) {
            spans.emplace_back(part.text, part.style);
        }
        EXPECT_EQ(spans, c.spans) << c.line;
    }
    // A final newline ends the last line rather than opening an empty third one.
    EXPECT_EQ(content_lines("a\r\nb\n").size(), 2u);
    EXPECT_EQ(content_lines("").size(), 0u);
    // Lines past the length at which a pane stops looking for a line's end still come whole.
    const std::string long_line = std::string(200000, 'x') + "\u00e9";
    // The second line puts its carriage return at offset 65535 and its newline at 65536, so the
    // pair straddles a 64 KiB boundary and must still be removed whole.
    const auto long_lines = content_lines("## " + long_line + "  \r\n" + std::string(65535, 'y') + "\r\nz");
    ASSERT_EQ(long_lines.size(), 3u);
    EXPECT_EQ(text_of(long_lines[0]), long_line);
    EXPECT_EQ(text_of(long_lines[1]), std::string(65535, 'y'));
    EXPECT_EQ(text_of(long_lines[2]), "z");
}

TEST(TuiRenderers, TranscriptRoles) {
    // Indentation before a role and a missing space after the colon are accepted, but all-capitals
    // "USER:" and the bracketed form stay ordinary text. Recognised roles are padded to ten
    // columns so that the messages line up.
    const auto lines = transcript_lines("  Assistant: hi\nUSER: no\nuser:x\n[user] hello");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].spans[0].text, "ASSISTANT ");
    EXPECT_EQ(lines[0].spans[0].style, fg(palette::violet, true));
    EXPECT_EQ(lines[0].spans[1].text, "hi");
    EXPECT_EQ(text_of(lines[1]), "USER: no");
    EXPECT_EQ(text_of(lines[2]), "USER      x");
    EXPECT_EQ(text_of(lines[3]), "[user] hello");
}

TEST(TuiRenderers, RowsAndDetails) {
    const MemoryRow memory{"m1", "Alpha", "# Head\nbody", "2024-05-01", 0.5};
    EXPECT_EQ(text_of(memory_row(memory).lines.at(0)), "●●●·· 2024-05-01 Alpha");
    EXPECT_EQ(text_of(recent_memory_row(memory)), "●●●··  2024-05-01  Alpha");
    const auto detail = memory_detail(memory);
    // Three lines come before the content, whose two lines go through the markdown rendering; that
    // is why "# Head" shows up at index 3 without its mark.
    ASSERT_EQ(detail.size(), 5u);
    EXPECT_EQ(text_of(detail[1]), "importance 0.50 \u00b7 2024-05-01");
    EXPECT_EQ(text_of(detail[3]), "Head");

    const ThreadRow thread{"t1", "Talk", "sum", "cli", "2024-01-02", 12345};
    EXPECT_EQ(text_of(thread_row(thread).lines.at(0)), "12345 msgs 2024-01-02 Talk");
    // The count is right-aligned to four columns, so 7 gets three leading spaces, while 12345
    // above overflows the column instead of being cut.
    EXPECT_EQ(text_of(thread_row(ThreadRow{"t", "T", "", "", "d", 7}).lines.at(0)), "   7 msgs d T");
    const auto thread_lines = thread_detail(thread, "");
    EXPECT_EQ(text_of(thread_lines[1]), "12345 msgs \u00b7 cli \u00b7 2024-01-02");
    // An empty transcript makes the detail end with a prompt to load it.
    EXPECT_EQ(text_of(thread_lines.back()), "Press Enter to load transcript");

    const FeedEventRow event{"e1", "alert", "Disk", "", "high", "2024-01-01T00:00:00", "", true};
    EXPECT_EQ(text_of(feed_row(event).lines.at(0)), "\u2713 2024-01-01T00:00:00 flag:alert high Disk");
    const auto event_lines = feed_detail(event);
    // The detail shows the raw type, whereas the row shows the prefixed label.
    EXPECT_EQ(text_of(event_lines[1]), "2024-01-01T00:00:00 \u00b7 alert");
    EXPECT_EQ(text_of(event_lines[2]), "id e1");
    EXPECT_EQ(text_of(event_lines[3]), "\u2713 resolved");
    EXPECT_EQ(text_of(event_lines.back()), "No description on this event.");
}

TEST(TuiRenderers, LayoutHelpers) {
    // Width 92 is the first to go side by side, as two halves of 46; at 91 the detail sits below
    // the list, with the height of 10 split into 5 and 5.
    EXPECT_EQ(split_list_detail(Rect{0, 0, 91, 10}).second, (Rect{0, 5, 91, 5}));
    EXPECT_EQ(split_list_detail(Rect{0, 0, 92, 10}).second, (Rect{46, 0, 46, 10}));
    // The first two arguments are percentages: 20% of height 50 is 10, which leaves (50 - 10) / 2
    // = 20 above.
    EXPECT_EQ(centered_rect(50, 20, Rect{0, 0, 100, 50}), (Rect{25, 20, 50, 10}));
}

TEST(TuiRenderers, SettingRows) {
    std::vector<Line> lines;
    section_heading(lines, "Models");
    setting_row(lines, "Embedding", "e5");
    // The heading adds two lines, with its text in the second, and the setting adds one.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(text_of(lines[1]), "\u25c7 Models");
    EXPECT_EQ(text_of(lines[2]), "  Embedding         e5");
    // Keys are padded to ten columns by character: the arrow takes three bytes but counts as one,
    // which leaves five spaces.
    EXPECT_EQ(text_of(help_row(fg(palette::accent), "j / \u2193", "Move down")), "  j / \u2193     Move down");
}

}  // namespace
}  // namespace tolv::tui
