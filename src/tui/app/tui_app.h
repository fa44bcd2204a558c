// Everything the terminal interface shows and edits during one run. A view's data is never edited
// piece by piece: a setter replaces it whole and rewrites the status line with the view's summary,
// so that the status line always describes what was last loaded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/client/replies.h"

namespace tolv::tui {

// A new view also needs a case in `load_view` and `view_summary`; the selection and paging methods
// treat unlisted views as having no rows to move through.
enum class TuiView : std::uint8_t { Dashboard, Memories, Threads, Graph, Settings, WorkingMemory, Feed };
// Nothing ties this to the enumeration, so it has to be changed by hand along with it.
inline constexpr std::size_t kViewCount = 7;

// One mode holds at a time and decides how a key press is read, so typed text and commands do not
// mix.
enum class InputMode : std::uint8_t { Normal, Search, EditMemory, AddMemory, EditAllowlist, ConfirmDelete, Help };

enum class EditorFocus : std::uint8_t { Title, Content };

struct DashboardStats {
    std::string top_source;
    std::int64_t memory_count = 0;
    std::int64_t crystal_count = 0;
    std::int64_t thread_count = 0;
    std::int64_t entity_count = 0;
    std::int64_t community_count = 0;
    std::int64_t label_count = 0;
    std::int64_t total_nodes = 0;
    std::int64_t total_relationships = 0;

    // Compares each field, including ones added later.
    bool operator==(const DashboardStats&) const = default;
};

// The provider, embedding and remote access strings hold either the value or an "error: ..." text,
// so they are for display and not for decisions.
struct SettingsSnapshot {
    std::string provider;
    std::vector<PurposeRow> purposes;
    std::vector<std::string> providers;
    std::string embedding_status;
    std::string llm_status;
    std::string remote_access;
    // `load_settings` fills exactly one of this and `access_error`. An absent value means the
    // settings are unknown, not that access is off.
    std::optional<AccessSettings> access;
    std::optional<std::string> access_error;

    bool operator==(const SettingsSnapshot&) const = default;
};

inline constexpr std::string_view kLoadingStatus = "Loading\u2026";

// The fields are public and unguarded. Going through the setters keeps a selection inside its
// list, or at 0 when the list is empty.
struct TuiApp {
    explicit TuiApp(std::string label) : connection_label(std::move(label)) {}

    // Memories view.
    std::vector<MemoryRow> memories;
    // The total given with the rows, not the length of `memories`: of 120 memories a page holds at
    // most 50.
    std::uint32_t memories_total = 0;
    // Zero-based position of the page's first row, read by the next load.
    std::uint32_t memories_offset = 0;
    // Index within the loaded page: with offset 50, a selection of 3 is the 54th memory.
    std::size_t selected_memory = 0;
    bool memories_searching = false;
    // Threads view.
    std::vector<ThreadRow> threads;
    std::uint32_t threads_total = 0;
    std::uint32_t threads_offset = 0;
    std::size_t selected_thread = 0;
    bool threads_searching = false;
    std::string thread_transcript;
    // Emptied together with the transcript whenever the thread list is replaced.
    std::string open_thread_id;
    // Dashboard.
    std::optional<DashboardStats> stats;
    std::vector<MemoryRow> recent_memories;
    bool dashboard_loaded = false;
    // Graph.
    std::vector<GraphNodeRow> graph_nodes;
    std::vector<GraphEdgeRow> graph_edges;
    std::uint64_t graph_communities = 0;
    bool graph_searching = false;
    // Tells a graph that is truly empty from one not fetched yet.
    bool graph_loaded = false;
    std::uint16_t graph_scroll = 0;
    // Settings.
    std::optional<SettingsSnapshot> settings;
    bool settings_loaded = false;
    std::uint16_t settings_scroll = 0;
    // Working Memory.
    std::optional<WorkingMemoryDoc> working_memory;
    bool working_memory_loaded = false;
    std::uint16_t wm_scroll = 0;
    // Feed.
    std::vector<FeedEventRow> feed_events;
    std::uint32_t feed_total = 0;
    std::uint32_t feed_offset = 0;
    std::size_t selected_event = 0;
    bool feed_loaded = false;
    // Shared.
    std::uint16_t detail_scroll = 0;
    std::string search_query;
    std::string editor_title;
    std::string editor_content;
    EditorFocus editor_focus = EditorFocus::Title;
    std::string allowlist_input;
    // Shared by summaries, progress texts and errors; the last writer wins, so the order of calls
    // matters.
    std::string status{kLoadingStatus};
    std::string connection_label;
    std::uint64_t tick = 0;
    bool should_quit = false;
    TuiView view = TuiView::Dashboard;
    InputMode mode = InputMode::Normal;

    void open_memory_editor(std::string title, std::string content);
    void open_allowlist_editor();

    void set_memory_results(std::vector<MemoryRow> rows, std::uint32_t total, bool searching);
    void set_thread_results(std::vector<ThreadRow> rows, std::uint32_t total, bool searching);
    void set_graph_results(GraphSnapshot graph, bool searching);
    void set_feed_results(std::vector<FeedEventRow> events, std::uint32_t total);
    void set_dashboard(DashboardStats new_stats, std::vector<MemoryRow> recent);
    void set_settings(SettingsSnapshot snapshot);
    void set_working_memory(WorkingMemoryDoc document);
    void set_error(std::string_view message);
    void refresh_view_status();

    void select_next();
    bool has_next_page() const;
    bool has_previous_page() const;

    // The summary of a view as the status line shows it.
    std::string view_summary(TuiView of) const;
};

}  // namespace tolv::tui
