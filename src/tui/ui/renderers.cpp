#include "tui/ui/renderers.h"

#include <algorithm>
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

// The padded label of a role line ("USER" and blanks to 9 characters, and one more).
std::string role_label(std::string_view label) {
    return pad_to(label, 9) + " ";
}

// Calls `take` with the line as a role line (the padded label to keep alive, its colour and the rest),
// or answers false when it is none.
template <class Take>
bool as_role_line(std::string_view line, Take take) {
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
                take(role.label, role.colour, t.substr(prefix.size()));
                return true;
            }
        }
    }
    return false;
}

// One line of a text as `each_line_ref` hands it over.
struct LineRef {
    std::string_view text;
    bool cut = false;   // the line goes on past `text`
    bool last = false;  // no line feed follows it
};

// How far the end of a line is looked for before the line is handed over cut short; doubled for each
// time the same line is asked for longer.
constexpr std::size_t kLineEndLook = 64 * 1024;

// Each line of `text` as `collect_line_refs` splits it (at line feeds, a carriage return before one
// dropped with it, no empty line after a final one), until `visit` wants nothing more; false then. A
// line longer than the look is handed over cut short (between two characters), and again further on
// while `visit` wants it longer, so that a pane showing the top of a line of megabytes never searches
// the whole of it for its end.
template <class Visit>
bool each_line_ref(std::string_view text, Visit visit) {
    std::size_t start = 0;
    std::size_t look = kLineEndLook;
    std::size_t searched = 0;  // no line feed before here from `start` on: a line asked for longer is not searched again
    while (start < text.size()) {
        const std::size_t limit = start + piece_cut(text.substr(start), look);
        const std::size_t end = text.substr(0, limit).find('\n', std::max(start, searched));
        if (end == std::string_view::npos && limit < text.size()) {
            const Wanted wanted = visit(LineRef{text.substr(start, limit - start), true, false});
            if (wanted == Wanted::Longer) {
                searched = limit;
                look *= 2;
                continue;
            }
            if (wanted == Wanted::Nothing) {
                return false;
            }
            const std::size_t rest = text.find('\n', limit);
            if (rest == std::string_view::npos) {
                return true;
            }
            start = rest + 1;
            look = kLineEndLook;
            continue;
        }
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (end != std::string_view::npos && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (visit(LineRef{line, false, end == std::string_view::npos}) == Wanted::Nothing) {
            return false;
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
        look = kLineEndLook;
    }
    return true;
}

// Every line a source gives, kept; a line cut short is asked for until it comes whole.
std::vector<Line> collected(const std::function<void(const LineSink&)>& source) {
    std::vector<Line> lines;
    source([&](const LineView& line) {
        if (line.cut) {
            return Wanted::Longer;
        }
        lines.push_back(line.to_line());
        return Wanted::Next;
    });
    return lines;
}

LineView with_cut(LineView line, bool cut) {
    line.cut = cut;
    return line;
}

LineView one_span(std::string_view text, Style style = {}) {
    return LineView(std::vector<SpanView>{SpanView{text, {}, style}});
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
    // Only the first characters are looked at: a title of megabytes costs what a short one does.
    if (first_chars(text, max).size() == text.size()) {
        return replace_char(text, '\n', ' ');
    }
    if (max == 0) {
        return std::string(kEllipsis);
    }
    return replace_char(first_chars(text, max - 1), '\n', ' ') + std::string(kEllipsis);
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

void memory_detail_lines(const MemoryRow& row, const LineSink& sink) {
    char importance[64];
    std::snprintf(importance, sizeof importance, "%.2f", row.importance);
    const std::string facts = "importance " + std::string(importance) + " \u00b7 " + row.created;
    const auto next = [&](const LineView& line) { return sink(line) == Wanted::Next; };
    if (next(one_span(row.title, fg(palette::accent, true))) && next(one_span(facts, fg(palette::muted))) &&
        next(LineView())) {
        each_content_line(row.content, sink);
    }
}

void thread_detail_lines(const ThreadRow& row, std::string_view transcript, const LineSink& sink) {
    const std::string facts =
        std::to_string(row.message_count) + " msgs \u00b7 " + row.source + " \u00b7 " + row.date;
    const auto next = [&](const LineView& line) { return sink(line) == Wanted::Next; };
    if (!next(one_span(row.title, fg(palette::accent, true))) || !next(one_span(facts, fg(palette::muted))) ||
        !next(LineView())) {
        return;
    }
    if (!row.summary.empty() && (!next(one_span(row.summary, fg(palette::muted))) || !next(LineView()))) {
        return;
    }
    if (!transcript.empty()) {
        each_transcript_line(transcript, sink);
    } else {
        sink(one_span("Press Enter to load transcript", fg(palette::muted)));
    }
}

void feed_detail_lines(const FeedEventRow& row, const LineSink& sink) {
    std::string facts = row.created + " \u00b7 " + row.event_type;
    if (!row.source.empty()) {
        facts += " \u00b7 " + row.source;
    }
    const auto next = [&](const LineView& line) { return sink(line) == Wanted::Next; };
    if (!next(one_span(row.title, fg(palette::accent, true))) || !next(one_span(facts, fg(palette::muted)))) {
        return;
    }
    if (!row.id.empty() && !next(LineView(std::vector<SpanView>{SpanView{"id ", row.id, fg(palette::muted)}}))) {
        return;
    }
    if (row.resolved && !next(one_span("\u2713 resolved", fg(palette::green)))) {
        return;
    }
    if (!next(LineView())) {
        return;
    }
    if (!row.description.empty()) {
        each_content_line(row.description, sink);
    } else {
        sink(one_span("No description on this event.", fg(palette::muted)));
    }
}

std::vector<Line> memory_detail(const MemoryRow& row) {
    return collected([&](const LineSink& sink) { memory_detail_lines(row, sink); });
}

std::vector<Line> thread_detail(const ThreadRow& row, std::string_view transcript) {
    return collected([&](const LineSink& sink) { thread_detail_lines(row, transcript, sink); });
}

std::vector<Line> feed_detail(const FeedEventRow& row) {
    return collected([&](const LineSink& sink) { feed_detail_lines(row, sink); });
}

bool each_content_line(std::string_view text, const LineSink& sink) {
    return each_line_ref(text, [&](const LineRef& line) { return sink(with_cut(markdown_line_view(line.text), line.cut)); });
}

std::vector<Line> content_lines(std::string_view text) {
    return collected([&](const LineSink& sink) { each_content_line(text, sink); });
}

LineView markdown_line_view(std::string_view line) {
    const std::string_view t = trim_start_white_space(line);
    if (t.empty()) {
        return LineView();
    }
    if (t.front() == '#') {
        const std::size_t after = t.find_first_not_of('#');
        const std::string_view rest = after == std::string_view::npos ? std::string_view() : t.substr(after);
        return one_span(trim_white_space(rest), fg(palette::violet, true));
    }
    if (starts_with_any(t, {"- ", "* "})) {
        return LineView(std::vector<SpanView>{SpanView{"  \u2022 ", {}, fg(palette::accent)}, SpanView{t.substr(2), {}, {}}});
    }
    if (t.front() == '>') {
        const std::size_t after = t.find_first_not_of('>');
        const std::string_view rest = after == std::string_view::npos ? std::string_view() : t.substr(after);
        return LineView(std::vector<SpanView>{SpanView{"  ", trim_white_space(rest), fg(palette::muted)}});
    }
    if (t.starts_with("```")) {
        return one_span(t, fg(palette::amber));
    }
    return one_span(line);
}

Line render_markdown_line(std::string_view line) {
    return markdown_line_view(line).to_line();
}

bool each_transcript_line(std::string_view text, const LineSink& sink) {
    return each_line_ref(text, [&](const LineRef& line) {
        Wanted wanted = Wanted::Next;
        const bool role = as_role_line(line.text, [&](std::string_view label, Rgb colour, std::string_view rest) {
            const std::string padded = role_label(label);
            wanted = sink(with_cut(LineView(std::vector<SpanView>{SpanView{padded, {}, fg(colour, true)},
                                                                   SpanView{trim_start_white_space(rest), {}, {}}}),
                                   line.cut));
        });
        return role ? wanted : sink(with_cut(markdown_line_view(line.text), line.cut));
    });
}

std::vector<Line> transcript_lines(std::string_view text) {
    return collected([&](const LineSink& sink) { each_transcript_line(text, sink); });
}

Line role_line(std::string_view label, Rgb colour, std::string_view rest) {
    return Line(std::vector<Span>{span(role_label(label), fg(colour, true)),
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

void TextCounts::update(std::string_view text) {
    const std::size_t alike = common_prefix_size(text, m_text);
    // Characters are counted from each byte that is not a continuation byte: where the longer text has
    // one at the end of the shorter, the two count alike up to there.
    const auto starts_character = [](std::string_view longer, std::size_t at) {
        return (static_cast<unsigned char>(longer[at]) & 0xC0) != 0x80;
    };
    const auto line_feeds = [](std::string_view part) {
        return static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n'));
    };
    if (alike == m_text.size() && text.size() >= m_text.size() &&
        (text.size() == m_text.size() || starts_character(text, alike))) {
        const std::string_view added = text.substr(alike);
        m_chars += char_count(added);
        m_line_feeds += line_feeds(added);
        m_text.append(added);
    } else if (alike == text.size() && starts_character(m_text, alike)) {
        const std::string_view removed = std::string_view(m_text).substr(alike);
        m_chars -= char_count(removed);
        m_line_feeds -= line_feeds(removed);
        m_text.resize(alike);
    } else {
        m_text.assign(text);
        m_chars = char_count(text);
        m_line_feeds = line_feeds(text);
    }
}

void draw_memory_editor(Buffer& buffer, const Rect& area, const TuiApp& app, std::string_view heading,
                        std::string_view save_hint, EditorMemo* memo) {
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

    // The content's lines are built only as far as the box shows them, the cursor glyph after the last.
    WrappedText content;
    const std::string_view text = app.editor_content;
    const std::string_view cursor = title_focus ? "" : "\u2588";
    content.lines = [&](const LineSink& sink) {
        const bool whole = each_line_ref(text, [&](const LineRef& line) {
            const std::string_view after = line.last ? cursor : std::string_view();
            return sink(with_cut(LineView(std::vector<SpanView>{SpanView{line.text, after, {}}}), line.cut));
        });
        if (whole && (text.empty() || text.back() == '\n') && (!cursor.empty() || !text.empty())) {
            sink(one_span(cursor));
        }
    };
    content.block = field_block(!title_focus);
    content.memo = memo != nullptr ? &memo->content : nullptr;
    content.render(buffer, rows[3]);

    TextCounts fresh;
    TextCounts& counted = memo != nullptr ? memo->counts : fresh;
    counted.update(app.editor_content);
    const std::string counts =
        std::to_string(counted.chars()) + " chars \u00b7 " + std::to_string(counted.lines()) + " lines";
    render_lines(buffer, rows[4], {Line(std::vector<Span>{span(counts, fg(palette::dim))})});
    Paragraph hint;
    hint.lines = {Line(std::vector<Span>{
        span("Tab: switch field  \u00b7  " + std::string(save_hint) + "  \u00b7  Esc: cancel", fg(palette::muted))})};
    hint.alignment = Alignment::Center;
    hint.render(buffer, rows[5]);
}

}  // namespace tolv::tui
