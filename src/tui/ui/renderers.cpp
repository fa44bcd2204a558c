#include "tui/ui/renderers.h"

#include <cmath>
#include <cstdio>

#include "core/json/text_lists.h"
#include "core/output/ascii_case.h"
#include "core/output/unicode_text.h"

namespace tolv::tui {
namespace {

constexpr std::string_view kEllipsis = "\u2026";

std::string number_right_aligned(std::int64_t value, std::size_t width) {
    std::string text = std::to_string(value);
    if (text.size() < width) {
        text.insert(0, width - text.size(), ' ');
    }
    return text;
}

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    for (auto prefix : prefixes) {
        if (text.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
    for (auto word : words) {
        if (text.find(word) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

Line label_transcript_line(std::string_view line) {
    const std::string_view t = trim_start_white_space(line);
    struct Role {
        std::string_view lower;
        std::string_view upper;
        std::string_view label;
        Rgb colour;
    };
    const Role roles[] = {
        {"user:", "User:", "USER", palette::accent},
        {"assistant:", "Assistant:", "ASSISTANT", palette::violet},
        {"system:", "System:", "SYSTEM", palette::amber},
    };
    for (const Role& role : roles) {
        for (auto prefix : {role.lower, role.upper}) {
            if (t.starts_with(prefix)) {
                return role_line(role.label, role.colour, t.substr(prefix.size()));
            }
        }
    }
    return render_markdown_line(line);
}

}  // namespace

Style fg(Rgb colour, bool bold) {
    Style style;
    style.fg = colour;
    style.bold = bold;
    return style;
}

Span span(std::string text, Style style) {
    return Span{std::move(text), style};
}

std::string pad_to(std::string_view text, std::size_t width) {
    std::string out(text);
    const std::size_t count = char_count(text);
    if (count < width) {
        out.append(width - count, ' ');
    }
    return out;
}

std::pair<Rect, Rect> split_list_detail(const Rect& area) {
    const Direction direction = area.width >= 92 ? Direction::Horizontal : Direction::Vertical;
    const auto parts = split(area, direction, {Constraint::percentage(50), Constraint::percentage(50)});
    return {parts[0], parts[1]};
}

Rect centered_rect(std::uint16_t width_percent, std::uint16_t height_percent, const Rect& area) {
    const auto outer_h = static_cast<std::uint16_t>((100 - height_percent) / 2);
    const auto rows = split(area, Direction::Vertical,
                            {Constraint::percentage(outer_h), Constraint::percentage(height_percent),
                             Constraint::percentage(outer_h)});
    const auto outer_w = static_cast<std::uint16_t>((100 - width_percent) / 2);
    const auto columns = split(rows[1], Direction::Horizontal,
                               {Constraint::percentage(outer_w), Constraint::percentage(width_percent),
                                Constraint::percentage(outer_w)});
    return columns[1];
}

std::string clip_line(std::string_view text, std::size_t max) {
    const std::string flat = replace_char(text, '\n', ' ');
    if (char_count(flat) <= max) {
        return flat;
    }
    if (max == 0) {
        return std::string(kEllipsis);
    }
    return std::string(first_chars(flat, max - 1)) + std::string(kEllipsis);
}

std::string importance_bar(double value, std::size_t width) {
    const double rounded = std::round(value * static_cast<double>(width));
    std::size_t filled = 0;
    if (rounded >= static_cast<double>(width)) {
        filled = width;
    } else if (rounded > 0) {
        filled = static_cast<std::size_t>(rounded);
    }
    std::string bar;
    for (std::size_t i = 0; i < width; ++i) {
        bar += i < filled ? "\u25cf" : "\u00b7";
    }
    return bar;
}

Style severity_style(std::string_view severity) {
    const std::string lowered = ascii_lower(severity);
    if (lowered == "high" || lowered == "error" || lowered == "critical") {
        return fg(palette::red, true);
    }
    if (lowered == "medium" || lowered == "warning") {
        return fg(palette::amber);
    }
    return fg(palette::muted);
}

std::string feed_kind_label(std::string_view event_type) {
    std::string_view label = "event";
    if (contains_any(event_type, {"memory"})) {
        label = "mem";
    } else if (contains_any(event_type, {"source", "library"})) {
        label = "src";
    } else if (contains_any(event_type, {"brief", "working"})) {
        label = "wm";
    } else if (contains_any(event_type, {"flag", "alert"})) {
        label = "flag";
    } else if (contains_any(event_type, {"crystal", "insight"})) {
        label = "insight";
    }
    return std::string(label) + ":" + std::string(event_type);
}

Rgb kind_colour(std::string_view event_type) {
    if (contains_any(event_type, {"flag", "alert"})) {
        return palette::amber;
    }
    if (contains_any(event_type, {"crystal", "insight"})) {
        return palette::violet;
    }
    return palette::accent;
}

ListItem memory_row(const MemoryRow& row) {
    return ListItem{{Line(std::vector<Span>{span(importance_bar(row.importance, 5) + " ", fg(palette::violet)),
                                            span(row.created + " ", fg(palette::muted)),
                                            span(clip_line(row.title, 36))})},
                    {}};
}

ListItem thread_row(const ThreadRow& row) {
    return ListItem{{Line(std::vector<Span>{span(number_right_aligned(row.message_count, 4) + " msgs ",
                                                 fg(palette::violet)),
                                            span(row.date + " ", fg(palette::muted)),
                                            span(clip_line(row.title, 32))})},
                    {}};
}

ListItem feed_row(const FeedEventRow& row) {
    return ListItem{
        {Line(std::vector<Span>{
            row.resolved ? span("\u2713 ", fg(palette::green)) : span("\u25cf ", fg(palette::accent)),
            span(row.created + " ", fg(palette::muted)),
            span(feed_kind_label(row.event_type) + " ", fg(kind_colour(row.event_type))),
            span(row.severity + " ", severity_style(row.severity)),
            span(clip_line(row.title, 36)),
        })},
        {}};
}

Line recent_memory_row(const MemoryRow& row) {
    return Line(std::vector<Span>{span(importance_bar(row.importance, 5) + "  ", fg(palette::violet)),
                                  span(row.created + "  ", fg(palette::muted)), span(clip_line(row.title, 48))});
}

std::vector<Line> memory_detail(const MemoryRow& row) {
    char importance[64];
    std::snprintf(importance, sizeof importance, "%.2f", row.importance);
    std::vector<Line> lines;
    lines.emplace_back(std::vector<Span>{span(row.title, fg(palette::accent, true))});
    lines.emplace_back(
        std::vector<Span>{span("importance " + std::string(importance) + " \u00b7 " + row.created, fg(palette::muted))});
    lines.emplace_back();
    for (auto& line : content_lines(row.content)) {
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<Line> thread_detail(const ThreadRow& row, std::string_view transcript) {
    std::vector<Line> lines;
    lines.emplace_back(std::vector<Span>{span(row.title, fg(palette::accent, true))});
    lines.emplace_back(std::vector<Span>{span(std::to_string(row.message_count) + " msgs \u00b7 " + row.source +
                                                  " \u00b7 " + row.date,
                                              fg(palette::muted))});
    lines.emplace_back();
    if (!row.summary.empty()) {
        lines.emplace_back(std::vector<Span>{span(row.summary, fg(palette::muted))});
        lines.emplace_back();
    }
    if (!transcript.empty()) {
        for (auto& line : transcript_lines(transcript)) {
            lines.push_back(std::move(line));
        }
    } else {
        lines.emplace_back(std::vector<Span>{span("Press Enter to load transcript", fg(palette::muted))});
    }
    return lines;
}

std::vector<Line> feed_detail(const FeedEventRow& row) {
    std::vector<Line> lines;
    lines.emplace_back(std::vector<Span>{span(row.title, fg(palette::accent, true))});
    std::string facts = row.created + " \u00b7 " + row.event_type;
    if (!row.source.empty()) {
        facts += " \u00b7 " + row.source;
    }
    lines.emplace_back(std::vector<Span>{span(facts, fg(palette::muted))});
    if (!row.id.empty()) {
        lines.emplace_back(std::vector<Span>{span("id " + row.id, fg(palette::muted))});
    }
    if (row.resolved) {
        lines.emplace_back(std::vector<Span>{span("\u2713 resolved", fg(palette::green))});
    }
    lines.emplace_back();
    if (!row.description.empty()) {
        for (auto& line : content_lines(row.description)) {
            lines.push_back(std::move(line));
        }
    } else {
        lines.emplace_back(std::vector<Span>{span("No description on this event.", fg(palette::muted))});
    }
    return lines;
}

std::vector<Line> content_lines(std::string_view text) {
    std::vector<Line> lines;
    for (std::string_view line : collect_line_refs(text)) {
        lines.push_back(render_markdown_line(line));
    }
    return lines;
}

Line render_markdown_line(std::string_view line) {
    const std::string_view t = trim_start_white_space(line);
    if (t.empty()) {
        return Line();
    }
    if (t.front() == '#') {
        const std::string_view rest = t.substr(t.find_first_not_of('#') == std::string_view::npos
                                                   ? t.size()
                                                   : t.find_first_not_of('#'));
        return Line(std::vector<Span>{span(std::string(trim_white_space(rest)), fg(palette::violet, true))});
    }
    if (starts_with_any(t, {"- ", "* "})) {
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

std::vector<Line> transcript_lines(std::string_view text) {
    std::vector<Line> lines;
    for (std::string_view line : collect_line_refs(text)) {
        lines.push_back(label_transcript_line(line));
    }
    return lines;
}

Line role_line(std::string_view label, Rgb colour, std::string_view rest) {
    return Line(std::vector<Span>{span(pad_to(label, 9) + " ", fg(colour, true)),
                                  span(std::string(trim_start_white_space(rest)))});
}

void section_heading(std::vector<Line>& lines, std::string_view name) {
    lines.emplace_back();
    lines.emplace_back(std::vector<Span>{span("\u25c7 " + std::string(name), fg(palette::violet, true))});
}

void setting_row(std::vector<Line>& lines, std::string_view label, std::string_view value) {
    lines.emplace_back(std::vector<Span>{span("  " + pad_to(label, 18), fg(palette::muted)), span(std::string(value))});
}

Line help_row(Style key_style, std::string_view key, std::string_view description) {
    return Line(std::vector<Span>{span("  " + pad_to(key, 10), key_style), span(std::string(description))});
}

void draw_memory_editor(Buffer& buffer, const Rect& area, const TuiApp& app, std::string_view heading,
                        std::string_view save_hint) {
    const Rect box = centered_rect(80, 70, area);
    render_clear(buffer, box);
    Block frame;
    frame.border_style = fg(palette::violet);
    frame.title = Line(" " + std::string(heading) + " ");
    frame.render(buffer, box);
    const auto rows = split(frame.inner(box), Direction::Vertical,
                            {Constraint::length(1), Constraint::length(3), Constraint::length(1), Constraint::min(3),
                             Constraint::length(1), Constraint::length(1)});
    const bool title_focus = app.editor_focus == EditorFocus::Title;
    const auto field_block = [](bool focused) {
        Block block;
        block.border_style = fg(focused ? palette::accent : palette::muted);
        return block;
    };

    render_lines(buffer, rows[0], {Line(std::vector<Span>{span("Title:", fg(palette::violet))})});
    Paragraph title;
    title.lines = {Line(app.editor_title + (title_focus ? "\u2588" : ""))};
    title.block = field_block(title_focus);
    title.render(buffer, rows[1]);
    render_lines(buffer, rows[2], {Line(std::vector<Span>{span("Content:", fg(palette::violet))})});

    Paragraph content;
    const std::string shown = app.editor_content + (title_focus ? "" : "\u2588");
    for (std::string_view line : collect_line_refs(shown)) {
        content.lines.emplace_back(std::string(line));
    }
    if (!shown.empty() && shown.back() == '\n') {
        content.lines.emplace_back(std::string());
    }
    content.wrap = true;
    content.block = field_block(!title_focus);
    content.render(buffer, rows[3]);

    const std::string counts = std::to_string(char_count(app.editor_content)) + " chars \u00b7 " +
                               std::to_string(collect_line_refs(app.editor_content).size()) + " lines";
    render_lines(buffer, rows[4], {Line(std::vector<Span>{span(counts, fg(palette::dim))})});
    Paragraph hint;
    hint.lines = {Line(std::vector<Span>{
        span("Tab: switch field  \u00b7  " + std::string(save_hint) + "  \u00b7  Esc: cancel", fg(palette::muted))})};
    hint.alignment = Alignment::Center;
    hint.render(buffer, rows[5]);
}

}  // namespace tolv::tui
