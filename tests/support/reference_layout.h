// A plain reference for the terminal interface's text layout: splitting into grapheme clusters,
// wrapping and scrolling done on the whole text at once, the simplest way to get them right. The
// interface lays out only what a pane shows; its tests compare that with this, cell for cell.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/text_lists.h"
#include "support/reference_graphemes.h"
#include "core/output/terminal_text.h"
#include "tui/term/widgets.h"
#include "tui/ui/renderers.h"

namespace tolv::tui::reference {

// Wraps greedily: the whole line is first cut into clusters, then each row takes clusters until
// the next no longer fits and backs up to a blank if it would split a word. With width 4, "ab cd"
// gives "ab" and "cd". Clusters are split span by span, so none crosses a span's edge.
inline std::vector<Line> wrap_line(const Line& line, std::uint16_t width) {
    struct Piece {
        std::string_view grapheme;
        const Style* style;
        bool blank;
    };
    std::vector<Piece> pieces;
    for (const Span& span : line.spans) {
        for (std::string_view grapheme : tolv::reference::split_graphemes(span.text, true)) {
            // Only a lone space is a place to break; a tab or a space carrying a combining mark is
            // not.
            pieces.push_back({grapheme, &span.style, grapheme == " "});
        }
    }
    // Neighbouring clusters of equal style join into one span, even when they came from different
    // spans of the line.
    const auto line_of = [&](std::size_t begin, std::size_t end) {
        Line row;
        row.style = line.style;
        for (std::size_t i = begin; i < end; ++i) {
            if (row.spans.empty() || row.spans.back().style != *pieces[i].style) {
                row.spans.push_back({std::string(), *pieces[i].style});
            }
            row.spans.back().text.append(pieces[i].grapheme);
        }
        return row;
    };
    std::vector<Line> rows;
    if (width == 0) {
        return rows;
    }
    std::size_t begin = 0;
    while (begin < pieces.size()) {
        std::size_t used = 0;
        std::size_t end = begin;
        std::optional<std::size_t> last_blank;
        // Reads `used` at each call, since a tab's columns depend on where it falls: at column 6
        // of a row of 10 it takes 2.
        const auto columns = [&](std::size_t piece) {
            return tolv::reference::drawn_columns(pieces[piece].grapheme, used, width > used ? width - used : 0);
        };
        // A row takes its columns and at most 64 characters in clusters of no width.
        const auto chars = [&](std::size_t piece) { return char_count(pieces[piece].grapheme); };
        std::size_t zero_width = 0;
        while (end < pieces.size() && used + columns(end) <= width &&
               (columns(end) > 0 || zero_width + chars(end) <= 64)) {
            zero_width += columns(end) == 0 ? chars(end) : 0;
            if (pieces[end].blank) {
                last_blank = end;
            }
            used += columns(end);
            ++end;
        }
        // A cluster wider than the whole row, such as a two-column character at width 1, still
        // gets a row; without this the loop would never advance.
        if (end == begin) {
            ++end;
        } else if (end < pieces.size() && !pieces[end].blank && last_blank && *last_blank > begin) {
            // The blank must lie past `begin`, or a line starting with a blank before a long word
            // would give an empty row; such a word is cut where the row is full.
            end = *last_blank;
        }
        rows.push_back(line_of(begin, end));
        begin = end;
        // Blanks at a break belong to neither row, so blanks ending the text after a full row add
        // no row.
        while (begin < pieces.size() && pieces[begin].blank) {
            ++begin;
        }
    }
    // A line without text still takes one row, unless the width is 0.
    if (rows.empty()) {
        rows.push_back(Line(std::vector<Span>{}, line.style));
    }
    return rows;
}

// The rows a wrapped paragraph of `lines` shows in a text area of `width` × `height` scrolled by `scroll`.
inline std::vector<Line> visible_rows(const std::vector<Line>& lines, std::uint16_t width, std::uint16_t height,
                                      std::uint16_t scroll) {
    std::vector<Line> rows;
    std::size_t row = 0;
    for (const Line& line : lines) {
        for (Line& part : reference::wrap_line(line, width)) {
            // `row` counts across all lines: scroll 2 and height 3 keep rows 2, 3 and 4. Testing
            // `row >= scroll` first keeps the unsigned subtraction from wrapping round.
            if (row >= scroll && row - scroll < height) {
                rows.push_back(std::move(part));
            }
            ++row;
        }
    }
    return rows;
}

// Judges each line alone by its first characters after leading white space, so a "#" line between
// code fences is still styled as a heading. Plain lines keep their indentation.
inline Line markdown_line(std::string_view line) {
    const std::string_view t = trim_start_white_space(line);
    if (t.empty()) {
        return Line();
    }
    if (t.front() == '#') {
        // A line of nothing but "#" gives an empty heading, as `substr` would throw if handed
        // `npos`.
        const std::string_view rest =
            t.substr(t.find_first_not_of('#') == std::string_view::npos ? t.size() : t.find_first_not_of('#'));
        return Line(std::vector<Span>{span(std::string(trim_white_space(rest)), fg(palette::violet, true))});
    }
    if (t.starts_with("- ") || t.starts_with("* ")) {
        return Line(std::vector<Span>{span("  \u2022 ", fg(palette::accent)), span(std::string(t.substr(2)))});
    }
    if (t.front() == '>') {
        const std::size_t after = t.find_first_not_of('>');
        const std::string_view rest = after == std::string_view::npos ? std::string_view() : t.substr(after);
        return Line(std::vector<Span>{span("  " + std::string(trim_white_space(rest)), fg(palette::muted))});
    }
    if (t.starts_with("```")) {
        return Line(std::vector<Span>{span(std::string(t), fg(palette::amber))});
    }
    return Line(std::vector<Span>{span(std::string(line))});
}

inline std::vector<Line> memory_detail(const MemoryRow& row) {
    char importance[64];
    // Two decimals, so 0.456 shows as 0.46; `snprintf` cuts a longer number to the buffer.
    std::snprintf(importance, sizeof importance, "%.2f", row.importance);
    std::vector<Line> lines;
    lines.emplace_back(std::vector<Span>{span(row.title, fg(palette::accent, true))});
    lines.emplace_back(
        std::vector<Span>{span("importance " + std::string(importance) + " \u00b7 " + row.created, fg(palette::muted))});
    lines.emplace_back();
    for (std::string_view line : collect_line_refs(row.content)) {
        lines.push_back(markdown_line(line));
    }
    return lines;
}

}  // namespace tolv::tui::reference
