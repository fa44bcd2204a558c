/*
 * Paints a complete terminal frame from a TuiApp that it only reads. draw_frame is the entry
 * point: it splits the screen into header, optional search bar, body and status bar, then lays the
 * dialog for the current input mode on top. The body goes either to one of the document views or
 * to a shared layout with a list beside a detail pane. FrameMemo is the one thing passed in that
 * can carry work from frame to frame; it may be null, and the panes that use it receive their own
 * part of it. The status bar takes its icon and colour from the wording of the status text.
 */
#include "tui/ui/frame.h"

#include "core/output/terminal_text.h"
#include "core/output/unicode_text.h"
#include "tui/ui/renderers.h"

namespace tolv::tui {
namespace {

struct Tab {
    TuiView view;
    std::string_view label;
    std::string_view short_label;
};

// The position in this table gives the number printed on the tab, counting from 1. The help text
// and the compact dashboard hero repeat these numbers and names by hand, so a reordering has to
// reach them too.
constexpr Tab kTabs[] = {
    {TuiView::Dashboard, "Dashboard", "Dash"}, {TuiView::Memories, "Memories", "Mem"},
    {TuiView::Threads, "Threads", "Threads"},  {TuiView::Graph, "Graph", "Graph"},
    {TuiView::Settings, "Settings", "Settings"}, {TuiView::WorkingMemory, "Working Memory", "WM"},
    {TuiView::Feed, "Feed", "Feed"},
};

// Decides whether draw_frame sets aside rows for the search bar. A view left out here gets those
// rows as extra body height.
bool searchable(TuiView view) {
    return view == TuiView::Memories || view == TuiView::Threads || view == TuiView::Graph;
}

// Gives the frame shared by the panes and dialogs. It sets a title in every case, so a caller that
// wants none has to reset it afterwards.
Block bordered(Rgb colour, std::string title) {
    Block block;
    block.border_style = fg(colour);
    block.title = Line(std::move(title));
    return block;
}

void draw_header(Buffer& buffer, const Rect& area, const TuiApp& app) {
    std::vector<Span> spans{span(" \u25c8 tolv  ", fg(palette::accent, true))};
    // Below 112 columns the tabs switch to their short names, all at once, so long and short names
    // do not mix in one row.
    const bool short_labels = area.width < 112;
    for (std::size_t i = 0; i < std::size(kTabs); ++i) {
        const Tab& tab = kTabs[i];
        const bool current = tab.view == app.view;
        // The marker takes the place of the leading space, so a tab is as wide when current as
        // when not, and the row does not shift on a switch.
        const std::string text = std::string(current ? "\u258c" : " ") + std::to_string(i + 1) + " " +
                                 std::string(short_labels ? tab.short_label : tab.label) + " ";
        spans.push_back(span(text, current ? fg(palette::accent, true).with_bg(palette::panel) : fg(palette::muted)));
    }
    render_lines(buffer, area, {Line(std::move(spans))});
}

void draw_search_bar(Buffer& buffer, const Rect& area, const TuiApp& app) {
    Paragraph bar;
    bar.block = bordered(app.mode == InputMode::Search ? palette::accent : palette::muted, " search ");
    // Dropping the sides lets the text use the full width. The two rules and one line of text fill
    // the three rows that draw_frame reserves.
    bar.block->borders = Borders::TopAndBottom;
    std::string text;
    // In search mode the block cursor shows even with an empty query. Outside it a query that is
    // still set stays visible, so the user can see what was searched for; the prompt appears when
    // there is none.
    if (app.mode == InputMode::Search) {
        text = "\u203a " + app.search_query + "\u2588";
    } else if (!app.search_query.empty()) {
        text = "\u203a " + app.search_query;
    } else {
        text = "\u203a search memories, threads, or graph";
    }
    bar.lines = {Line(text)};
    bar.render(buffer, area);
}

// Draws the layout shared by Memories, Threads and Feed. render_row turns a row into a list item,
// and build_detail writes the lines of the selected row into a sink. An index past the end means
// no selection, which covers an empty list as well as one that shrank after the index was set.
template <class Row, class RowRenderer, class DetailBuilder>
void draw_list_detail(Buffer& buffer, const Rect& body, const std::vector<Row>& rows, std::size_t selected,
                      RowRenderer render_row, DetailBuilder build_detail, std::string list_title,
                      std::string_view nothing_selected, std::string detail_title, std::uint16_t detail_scroll,
                      WrapMemo* memo) {
    const auto [list_area, detail_area] = split_list_detail(body);
    List list;
    // Every row becomes an item on every frame, on screen or not, so render_row should stay cheap.
    // The detail pane works differently and builds its lines on demand.
    for (const Row& row : rows) {
        list.items.push_back(render_row(row));
    }
    list.block = bordered(palette::muted, std::move(list_title));
    list.highlight_style = fg(palette::accent, true).with_bg(palette::panel);
    list.highlight_symbol = "\u258c ";
    if (selected < rows.size()) {
        list.selected = selected;
    }
    list.render(buffer, list_area);

    if (selected < rows.size()) {
        // Only the lines the pane shows are built: a memory of megabytes costs what its top costs.
        WrappedText detail;
        detail.block = bordered(palette::muted, std::move(detail_title));
        // Captures by reference, which holds because the callback is used by the render call
        // below, while rows and build_detail are still alive.
        detail.lines = [&](const LineSink& sink) { build_detail(rows[selected], sink); };
        detail.scroll = detail_scroll;
        detail.memo = memo;
        detail.render(buffer, detail_area);
        return;
    }
    Paragraph detail;
    // The title is still intact here: the branch above, which also moves it, has returned.
    detail.block = bordered(palette::muted, std::move(detail_title));
    detail.lines = {Line(std::string(nothing_selected))};
    detail.style = fg(palette::muted);
    detail.render(buffer, detail_area);
}

// Passes the body to the drawing code of the current view. The three list views share the detail
// memo, as one of them is on screen at a time, while Working Memory has its own. A null FrameMemo
// becomes a null memo for each pane, and no address is taken from it.
void draw_body(Buffer& buffer, const Rect& body, const TuiApp& app, FrameMemo* memo) {
    WrapMemo* detail_memo = memo != nullptr ? &memo->detail : nullptr;
    switch (app.view) {
        case TuiView::Dashboard:
            draw_dashboard(buffer, body, app);
            break;
        case TuiView::Graph:
            draw_graph(buffer, body, app);
            break;
        case TuiView::Settings:
            draw_settings(buffer, body, app);
            break;
        case TuiView::WorkingMemory:
            draw_working_memory(buffer, body, app, memo != nullptr ? &memo->working_memory : nullptr);
            break;
        case TuiView::Memories:
            draw_list_detail(buffer, body, app.memories, app.selected_memory, memory_row, memory_detail_lines,
                             " memories ", "No memory selected", " detail (J/K scroll) ", app.detail_scroll,
                             detail_memo);
            break;
        case TuiView::Threads:
            // The lambda brings in the transcript, which belongs to the app and not to the row, so
            // that the builder has the two-argument form the template calls.
            draw_list_detail(
                buffer, body, app.threads, app.selected_thread, thread_row,
                [&](const ThreadRow& row, const LineSink& sink) { thread_detail_lines(row, app.thread_transcript, sink); },
                " threads ",
                "No thread selected", " detail (Enter load \u00b7 J/K scroll) ", app.detail_scroll, detail_memo);
            break;
        case TuiView::Feed:
            draw_list_detail(buffer, body, app.feed_events, app.selected_event, feed_row, feed_detail_lines, " feed ",
                             "No feed event selected", " detail (J/K scroll) ", app.detail_scroll, detail_memo);
            break;
    }
}

// The connection label as long as the row lets it be: the status and the key hint say what just
// happened and what to press, so when the three do not fit it is the label that gives way (a status one
// letter longer, such as a search's count, would otherwise cut off the hint's last letter).
std::string fitted_label(const TuiApp& app, std::string_view status, std::string_view hint, std::uint16_t width) {
    // The 4 stands for the two spaces that draw_status_bar puts on each side of the label, so both
    // places have to change together.
    const std::size_t taken = column_after(status, 0, width) + 4 + column_after(hint);
    std::size_t max = 48;
    std::string label = clip_line(app.connection_label, max);
    // This test also protects the unsigned subtraction below, which would wrap if the status and
    // hint took more than the row.
    if (taken >= width) {
        return label;  // the hint is cut whatever the label gives
    }
    const std::size_t room = width - taken;
    // Shortens the limit step by step and measures the result in columns each time. With width
    // 100, a status of 20 and a hint of 30, taken is 54 and the label shrinks until it fits in 46.
    // The loop stops at a limit of 1, even if that is still too wide.
    while (max > 1 && column_after(label) > room) {
        label = clip_line(app.connection_label, --max);
    }
    return label;
}

// The start of a status long enough to fill any row: a status that carries a server's error page is
// not copied whole on every frame. Cut between two characters.
std::string_view shown_status(std::string_view status) {
    constexpr std::size_t kShown = 64 * 1024;
    // The result is a view into the caller's text, not a copy, so it must not outlive the status
    // it was cut from.
    return status.substr(0, piece_cut(status, kShown));
}

// Builds one row from status, label and hint, in that order. The icon and colour are worked out
// from app.status itself, because the composed text starts with a space and the icon and would no
// longer match a test for "Error:" at its start.
void draw_status_bar(Buffer& buffer, const Rect& area, const TuiApp& app) {
    std::string status = " " + status_icon(app.status, app.tick) + " ";
    status.append(shown_status(app.status));
    status += " ";
    std::string hint = "  " + std::string(view_hint(app.view));
    // Has to come before the spans are built, since it measures status and hint, and both are
    // moved away there.
    std::string label = "  " + fitted_label(app, status, hint, area.width) + "  ";
    std::vector<Span> spans;
    spans.push_back(span(std::move(status), fg(status_colour(app.status), true)));
    spans.push_back(span(std::move(label), fg(palette::dim)));
    spans.push_back(span(std::move(hint), fg(palette::muted)));
    std::vector<Line> lines;
    lines.emplace_back(std::move(spans));
    render_lines(buffer, area, std::move(lines));
}

void draw_allowlist_editor(Buffer& buffer, const Rect& area, const TuiApp& app) {
    const Rect box = centered_rect(70, 26, area);
    // Wipes the cells below the dialog first, since the body has already been painted there and
    // would show through wherever the dialog writes nothing.
    render_clear(buffer, box);
    const Block frame = bordered(palette::violet, " IP ALLOWLIST ");
    // The frame is drawn on its own, and its inner area is then split by hand, because the dialog
    // holds three separately placed parts.
    frame.render(buffer, box);
    const auto rows =
        split(frame.inner(box), Direction::Vertical, {Constraint::length(2), Constraint::length(3), Constraint::min(2)});
    render_lines(buffer, rows[0], {Line(std::vector<Span>{span("Allowed IPs / CIDR ranges, comma-separated. Empty allows all devices.",
                                           fg(palette::muted))})});
    Paragraph input;
    input.lines = {Line(app.allowlist_input)};
    input.block = bordered(palette::accent, "");
    // Removes the empty title that bordered stored, leaving a plain border around the input.
    input.block->title.reset();
    input.render(buffer, rows[1]);
    Paragraph hint;
    hint.lines = {Line(std::vector<Span>{span("Enter: save  \u00b7  Esc: cancel", fg(palette::muted))})};
    hint.alignment = Alignment::Center;
    hint.render(buffer, rows[2]);
}

void draw_delete_confirmation(Buffer& buffer, const Rect& area, const TuiApp& app) {
    const Rect box = centered_rect(50, 20, area);
    render_clear(buffer, box);
    Paragraph question;
    question.block = bordered(palette::red, " confirm ");
    question.alignment = Alignment::Center;
    // The index is checked because the list may be empty or shorter than the index. The dialog
    // then still appears, with an empty line in place of the title.
    const std::string title =
        app.selected_memory < app.memories.size() ? clip_line(app.memories[app.selected_memory].title, 36) : "";
    question.lines = {
        Line(std::vector<Span>{span("Delete this memory?", fg(palette::red, true))}),
        Line(),
        Line(title),
        Line(),
        Line(std::vector<Span>{span("y: confirm   n / Esc: cancel", fg(palette::muted))}),
    };
    question.render(buffer, box);
}

void draw_help(Buffer& buffer, const Rect& area) {
    const Rect box = centered_rect(60, 80, area);
    render_clear(buffer, box);
    struct Section {
        std::string_view name;
        std::vector<std::pair<std::string_view, std::string_view>> rows;
    };
    // Plain text with no link to the code that handles the keys, so a changed key has to be
    // updated here and in view_hint as well.
    const Section sections[] = {
        {"Global Navigation",
         {{"1-7", "Switch tabs (Dashboard/Memories/Threads/Graph/Settings/WM/Feed)"},
          {"/", "Focus search (Memories/Threads/Graph)"},
          {"r", "Refresh current tab"},
          {"?", "Toggle this help"},
          {"q / Esc", "Quit"}}},
        {"List Navigation",
         {{"j / \u2193", "Move down"},
          {"k / \u2191", "Move up"},
          {"J / K", "Scroll detail / graph / settings / Working Memory"},
          {"n / p", "Next / previous page"},
          {"Enter", "Open thread transcript"}}},
        {"Memory Actions",
         {{"a", "Add memory"}, {"e", "Edit memory"}, {"c", "Copy content"}, {"y", "Copy memory id"}, {"d", "Delete memory"}}},
        {"Settings Actions", {{"l", "Toggle Same-Wi-Fi access"}, {"i", "Edit IP allowlist"}}},
    };
    Paragraph help;
    help.block = bordered(palette::violet, " Help ");
    help.wrap = true;
    help.lines.emplace_back(std::vector<Span>{span("\u25c8 VANTOREL ORVANE TUI \u25c8", fg(palette::accent, true))});
    help.lines.emplace_back();
    // Puts an empty line between sections but not before the first, which already has one after
    // the heading.
    bool first = true;
    for (const Section& section : sections) {
        if (!first) {
            help.lines.emplace_back();
        }
        first = false;
        help.lines.emplace_back(
            std::vector<Span>{span("\u25c7 " + std::string(section.name), fg(palette::violet, true))});
        for (const auto& [key, description] : section.rows) {
            help.lines.push_back(help_row(fg(palette::accent), key, description));
        }
    }
    help.lines.emplace_back();
    help.lines.emplace_back(std::vector<Span>{span("Press ? or Esc to close", fg(palette::muted))});
    help.render(buffer, box);
}

}  // namespace

// Picks the icon from words in the status, so rewording a message can change its icon. The order
// of the tests matters: "Error: Saving failed" gives "!" and not the spinner, and a status with
// both "Saved" and "Refreshing" counts as still busy. The words are case-sensitive.
std::string status_icon(std::string_view status, std::uint64_t tick) {
    static constexpr std::string_view kSpinner[] = {"\u280b", "\u2819", "\u2839", "\u2838", "\u283c",
                                                    "\u2834", "\u2826", "\u2827", "\u2807", "\u280f"};
    const auto contains = [&](std::string_view word) { return status.find(word) != std::string_view::npos; };
    if (status.starts_with("Error:")) {
        return "!";
    }
    if (status.ends_with("\u2026") || contains("Loading") || contains("Refreshing") || contains("Saving") ||
        contains("Creating") || contains("Deleting") || contains("Updating")) {
        // The divisor is the number of spinner frames above; the two have to change together.
        return std::string(kSpinner[tick % 10]);
    }
    if (contains("Saved") || contains("Created") || contains("Copied") || contains("Deleted") || status == "Ready") {
        return "\u2713";
    }
    return "\u25cf";
}

// Uses the same error and success tests as status_icon but has none for work in progress. A status
// such as "Saving" therefore gets the accent colour, and one with both "Saved" and "Refreshing" is
// green beside a spinner.
Rgb status_colour(std::string_view status) {
    const auto contains = [&](std::string_view word) { return status.find(word) != std::string_view::npos; };
    if (status.starts_with("Error:")) {
        return palette::red;
    }
    if (contains("Saved") || contains("Created") || contains("Copied") || contains("Deleted") || status == "Ready") {
        return palette::green;
    }
    // Comes after the success words, so a status that holds both kinds is green.
    if (contains("required") || contains("unavailable")) {
        return palette::amber;
    }
    return palette::accent;
}

// Returns views of string literals, which stay valid for the whole run. The empty result after the
// switch is for a value that matches none of the cases.
std::string_view view_hint(TuiView view) {
    switch (view) {
        case TuiView::Dashboard:
            return "1-7 tabs \u00b7 r refresh \u00b7 ? help \u00b7 q quit";
        case TuiView::Memories:
            return "a add \u00b7 e edit \u00b7 d delete \u00b7 c copy \u00b7 y id \u00b7 / search";
        case TuiView::Threads:
            return "Enter transcript \u00b7 / search \u00b7 n/p page";
        case TuiView::Graph:
            return "j/k scroll \u00b7 / search \u00b7 r refresh";
        case TuiView::Settings:
            return "l LAN \u00b7 i allowlist \u00b7 r refresh";
        case TuiView::WorkingMemory:
            return "j/k scroll \u00b7 r refresh";
        case TuiView::Feed:
            return "j/k move \u00b7 J/K detail \u00b7 n/p page";
    }
    return "";
}

// Paints back to front: the four regions first, then the dialog for the mode, which would be
// overwritten if it came earlier.
void draw_frame(Buffer& buffer, const TuiApp& app, FrameMemo* memo) {
    const Rect area = buffer.area();
    const bool with_search = searchable(app.view);
    std::vector<Constraint> constraints{Constraint::length(1)};
    if (with_search) {
        constraints.push_back(Constraint::length(3));
    }
    // The body asks for at least 5 rows and takes what the fixed rows leave: on a screen of 40
    // rows that is 35 with the search bar and 38 without.
    constraints.push_back(Constraint::min(5));
    constraints.push_back(Constraint::length(1));
    const auto areas = split(area, Direction::Vertical, constraints);
    draw_header(buffer, areas[0], app);
    if (with_search) {
        draw_search_bar(buffer, areas[1], app);
    }
    // Counted from the end because the search bar shifts the index: the body is area 2 of four
    // with it and area 1 of three without.
    draw_body(buffer, areas[areas.size() - 2], app, memo);
    draw_status_bar(buffer, areas.back(), app);

    // Normal and Search have no dialog, as search input is shown in the search bar. Editing and
    // adding share one editor memo, since a single mode is active at a time.
    switch (app.mode) {
        case InputMode::Normal:
        case InputMode::Search:
            break;
        case InputMode::EditMemory:
            draw_memory_editor(buffer, area, app, "EDIT MEMORY", "Ctrl+S / Enter: save",
                               memo != nullptr ? &memo->editor : nullptr);
            break;
        case InputMode::AddMemory:
            draw_memory_editor(buffer, area, app, "NEW MEMORY", "Ctrl+S: create  \u00b7  Enter: next/newline",
                               memo != nullptr ? &memo->editor : nullptr);
            break;
        case InputMode::EditAllowlist:
            draw_allowlist_editor(buffer, area, app);
            break;
        case InputMode::ConfirmDelete:
            draw_delete_confirmation(buffer, area, app);
            break;
        case InputMode::Help:
            draw_help(buffer, area);
            break;
    }
}

}  // namespace tolv::tui
