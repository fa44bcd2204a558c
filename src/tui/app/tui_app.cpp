/*
 * Applies loaded data to the interface state and answers what can be selected or paged. A setter
 * stores the flags, totals and rows first, then corrects the selection and scroll where the view
 * has them, and sets the status last, because the summary is computed from the stored fields. Page
 * offsets are only read here: the caller moves an offset, loads, and then passes the rows in. The
 * status text and the paging checks use the same offset, row count and total, so they agree with
 * each other.
 */
#include "tui/app/tui_app.h"

namespace tolv::tui {
namespace {

// A selection below the list's length, or 0 for an empty list.
void clamp_selection(std::size_t& selected, std::size_t count) {
    // A selection still in range is kept across a reload; 7 in a list of 3 becomes 2. Zero is
    // handled apart because `count - 1` would wrap around.
    if (selected >= count) {
        selected = count == 0 ? 0 : count - 1;
    }
}

// The empty case comes first, so a search without hits shows the `empty` text and not "0 results".
// Otherwise offset 50 with 20 rows of 70 gives "51-70 of 70".
std::string page_summary(std::size_t rows, bool searching, std::uint32_t offset, std::uint32_t total,
                         std::string_view empty) {
    if (rows == 0) {
        return std::string(empty);
    }
    if (searching) {
        return std::to_string(rows) + " results";
    }
    // Rows are numbered from 1 for the reader. Widening before the addition keeps a large 32-bit
    // offset from wrapping.
    return std::to_string(std::uint64_t{offset} + 1) + "-" + std::to_string(std::uint64_t{offset} + rows) + " of " +
           std::to_string(total);
}

// Counts the rows received, not the page size: 50 + 50 of 120 has more, 100 + 20 of 120 does not.
bool more_after(std::uint32_t offset, std::size_t rows, std::uint32_t total) {
    return std::uint64_t{offset} + rows < total;
}

}  // namespace

// Does not record which memory is edited. `save_memory` takes the id from `selected_memory`, so
// the selection must stay put while the editor is open.
void TuiApp::open_memory_editor(std::string title, std::string content) {
    editor_title = std::move(title);
    editor_content = std::move(content);
    editor_focus = EditorFocus::Title;
    mode = InputMode::EditMemory;
}

void TuiApp::open_allowlist_editor() {
    // Drops text left from an earlier edit. The input is filled only from a list that was read and
    // is known, joined as "a, b".
    allowlist_input.clear();
    if (settings && settings->access && settings->access->ip_allowlist_known) {
        for (const auto& entry : settings->access->ip_allowlist) {
            if (!allowlist_input.empty()) {
                allowlist_input += ", ";
            }
            allowlist_input += entry;
        }
    }
    mode = InputMode::EditAllowlist;
}

// The summary uses `memories_offset`, which is not a parameter, so it must already match these
// rows.
void TuiApp::set_memory_results(std::vector<MemoryRow> rows, std::uint32_t total, bool searching) {
    memories_searching = searching;
    memories_total = total;
    memories = std::move(rows);
    clamp_selection(selected_memory, memories.size());
    // The scroll position belonged to the detail of the row shown before.
    detail_scroll = 0;
    status = view_summary(TuiView::Memories);
}

void TuiApp::set_thread_results(std::vector<ThreadRow> rows, std::uint32_t total, bool searching) {
    threads_searching = searching;
    threads_total = total;
    threads = std::move(rows);
    clamp_selection(selected_thread, threads.size());
    detail_scroll = 0;
    // The opened thread may not be among the new rows, so its transcript and id go together with
    // the old list.
    thread_transcript.clear();
    open_thread_id.clear();
    status = view_summary(TuiView::Threads);
}

void TuiApp::set_graph_results(GraphSnapshot graph, bool searching) {
    graph_searching = searching;
    graph_nodes = std::move(graph.nodes);
    graph_edges = std::move(graph.edges);
    graph_communities = graph.communities;
    graph_scroll = 0;
    // Marks the graph as loaded even when it has no nodes, which the empty lists alone could not
    // tell.
    graph_loaded = true;
    status = view_summary(TuiView::Graph);
}

void TuiApp::set_feed_results(std::vector<FeedEventRow> events, std::uint32_t total) {
    feed_total = total;
    feed_events = std::move(events);
    clamp_selection(selected_event, feed_events.size());
    detail_scroll = 0;
    feed_loaded = true;
    status = view_summary(TuiView::Feed);
}

void TuiApp::set_dashboard(DashboardStats new_stats, std::vector<MemoryRow> recent) {
    stats = std::move(new_stats);
    recent_memories = std::move(recent);
    dashboard_loaded = true;
    // The same text `view_summary` gives for the dashboard once `stats` is set.
    status = "Ready";
}

void TuiApp::set_settings(SettingsSnapshot snapshot) {
    settings = std::move(snapshot);
    settings_loaded = true;
    status = "Ready";
}

void TuiApp::set_working_memory(WorkingMemoryDoc document) {
    working_memory = std::move(document);
    wm_scroll = 0;
    working_memory_loaded = true;
    status = view_summary(TuiView::WorkingMemory);
}

// Touches neither rows nor loaded flags, so the old data stays visible under the error until
// something else writes the status.
void TuiApp::set_error(std::string_view message) {
    status = "Error: " + std::string(message);
}

// Recomputes the summary from the data at hand without a request, replacing an error or progress
// text.
void TuiApp::refresh_view_status() {
    status = view_summary(view);
}

// Takes the view as an argument because a setter describes its own view, whichever one `view`
// names at that moment.
std::string TuiApp::view_summary(TuiView of) const {
    switch (of) {
        case TuiView::Dashboard:
            return stats ? "Ready" : std::string(kLoadingStatus);
        case TuiView::Memories:
            return page_summary(memories.size(), memories_searching, memories_offset, memories_total, "No memories");
        case TuiView::Threads:
            return page_summary(threads.size(), threads_searching, threads_offset, threads_total, "No threads");
        case TuiView::Graph:
            return std::to_string(graph_nodes.size()) + " entities \u00b7 " + std::to_string(graph_edges.size()) +
                   " relationships \u00b7 " + std::to_string(graph_communities) + " communities";
        case TuiView::Settings:
            return settings ? "Ready" : std::string(kLoadingStatus);
        case TuiView::WorkingMemory:
            if (!working_memory) {
                return std::string(kLoadingStatus);
            }
            return working_memory->exists ? "Working Memory " + working_memory->date : "No Working Memory yet";
        case TuiView::Feed:
            return page_summary(feed_events.size(), false, feed_offset, feed_total, "No feed events");
    }
    // Each enumerator returns above; this covers a value outside the enumeration.
    return std::string();
}

// Stops at the last row without wrapping. The detail scroll is reset only when the selection
// really moves, so pressing on at the end keeps the reading position.
void TuiApp::select_next() {
    const auto advance = [&](std::size_t& selected, std::size_t count) {
        if (count > 0 && selected + 1 < count) {
            ++selected;
            detail_scroll = 0;
        }
    };
    switch (view) {
        case TuiView::Memories:
            advance(selected_memory, memories.size());
            break;
        case TuiView::Threads:
            advance(selected_thread, threads.size());
            break;
        case TuiView::Feed:
            advance(selected_event, feed_events.size());
            break;
        default:
            break;
    }
}

bool TuiApp::has_next_page() const {
    switch (view) {
        case TuiView::Memories:
            // Search results are shown as one list, so paging is off while they are displayed.
            return !memories_searching && more_after(memories_offset, memories.size(), memories_total);
        case TuiView::Threads:
            return !threads_searching && more_after(threads_offset, threads.size(), threads_total);
        case TuiView::Feed:
            return more_after(feed_offset, feed_events.size(), feed_total);
        default:
            return false;
    }
}

// Looks at the offset alone, so an empty page past the end can still be left backwards.
bool TuiApp::has_previous_page() const {
    switch (view) {
        case TuiView::Memories:
            return !memories_searching && memories_offset > 0;
        case TuiView::Threads:
            return !threads_searching && threads_offset > 0;
        case TuiView::Feed:
            return feed_offset > 0;
        default:
            return false;
    }
}

}  // namespace tolv::tui
