// The application state: setters, summaries, selections and the page tests.
#include <gtest/gtest.h>

#include "tui/app/tui_app.h"

namespace tolv::tui {
namespace {

std::vector<MemoryRow> memory_rows(std::size_t count) {
    std::vector<MemoryRow> rows(count);
    for (std::size_t i = 0; i < count; ++i) {
        rows[i].id = "m" + std::to_string(i);
    }
    return rows;
}

TEST(TuiApp, StartsOnTheDashboardLoading) {
    const TuiApp app("label");
    EXPECT_EQ(app.view, TuiView::Dashboard);
    EXPECT_EQ(app.mode, InputMode::Normal);
    EXPECT_EQ(app.status, "Loading\u2026");
    EXPECT_EQ(app.editor_focus, EditorFocus::Title);
    EXPECT_EQ(app.connection_label, "label");
    EXPECT_TRUE(app.memories.empty());
    EXPECT_FALSE(app.stats || app.settings || app.working_memory);
}

TEST(TuiApp, MemorySummariesAndPages) {
    TuiApp app("l");
    app.view = TuiView::Memories;
    struct Case {
        std::size_t rows;
        std::uint32_t offset;
        std::uint32_t total;
        bool searching;
        std::string status;
        bool next;
        bool previous;
    };
    const Case cases[] = {
        {1, 0, 1, false, "1-1 of 1", false, false},
        {0, 0, 0, false, "No memories", false, false},
        {50, 50, 120, false, "51-100 of 120", true, true},
        {20, 100, 120, false, "101-120 of 120", false, true},
        {50, 0, 0, false, "1-50 of 0", false, false},
        {1, 100, 500, true, "1 results", false, false},
    };
    for (const auto& c : cases) {
        app.memories_offset = c.offset;
        app.set_memory_results(memory_rows(c.rows), c.total, c.searching);
        EXPECT_EQ(app.status, c.status);
        EXPECT_EQ(app.has_next_page(), c.next) << c.status;
        EXPECT_EQ(app.has_previous_page(), c.previous) << c.status;
    }
    // No overflow at the top of the offsets.
    app.memories_offset = 4294967295u;
    app.set_memory_results(memory_rows(2), 4294967295u, false);
    EXPECT_FALSE(app.has_next_page());
    EXPECT_EQ(app.status, "4294967296-4294967297 of 4294967295");
}

TEST(TuiApp, SelectionsAreClampedAndMoved) {
    TuiApp app("l");
    app.view = TuiView::Memories;
    app.selected_memory = 7;
    app.detail_scroll = 4;
    app.set_memory_results(memory_rows(3), 3, false);
    EXPECT_EQ(app.selected_memory, 2u);
    EXPECT_EQ(app.detail_scroll, 0);
    app.detail_scroll = 5;
    app.select_next();  // the last row: nothing changes
    EXPECT_EQ(app.selected_memory, 2u);
    EXPECT_EQ(app.detail_scroll, 5);
    app.selected_memory = 0;
    app.select_next();
    EXPECT_EQ(app.selected_memory, 1u);
    EXPECT_EQ(app.detail_scroll, 0);
    app.set_memory_results({}, 0, false);
    EXPECT_EQ(app.selected_memory, 0u);
    EXPECT_EQ(app.status, "No memories");

    app.view = TuiView::Graph;
    app.detail_scroll = 3;
    app.select_next();
    EXPECT_EQ(app.detail_scroll, 3);
}

TEST(TuiApp, OtherSetters) {
    TuiApp app("l");
    app.thread_transcript = "t";
    app.open_thread_id = "x";
    app.set_thread_results({ThreadRow{}}, 0, true);
    EXPECT_EQ(app.status, "1 results");
    EXPECT_EQ(app.thread_transcript, "");
    EXPECT_EQ(app.open_thread_id, "");

    app.set_graph_results(GraphSnapshot{}, false);
    EXPECT_EQ(app.status, "0 entities \u00b7 0 relationships \u00b7 0 communities");
    EXPECT_TRUE(app.graph_loaded);

    app.set_feed_results({FeedEventRow{}, FeedEventRow{}}, 9);
    EXPECT_EQ(app.status, "1-2 of 9");
    app.set_feed_results({}, 0);
    EXPECT_EQ(app.status, "No feed events");

    app.set_working_memory(WorkingMemoryDoc{"2024-01-01", "text", false});
    EXPECT_EQ(app.status, "No Working Memory yet");
    app.set_working_memory(WorkingMemoryDoc{"", "", true});
    EXPECT_EQ(app.status, "Working Memory ");

    app.set_error("");
    EXPECT_EQ(app.status, "Error: ");
    app.view = TuiView::Settings;
    app.refresh_view_status();
    EXPECT_EQ(app.status, "Loading\u2026");
    app.set_settings(SettingsSnapshot{});
    EXPECT_EQ(app.status, "Ready");
    app.set_dashboard(DashboardStats{}, {});
    EXPECT_TRUE(app.dashboard_loaded);
}

TEST(TuiApp, Editors) {
    TuiApp app("l");
    app.open_allowlist_editor();
    EXPECT_EQ(app.allowlist_input, "");
    EXPECT_EQ(app.mode, InputMode::EditAllowlist);
    SettingsSnapshot snapshot;
    snapshot.access = AccessSettings{{"10.0.0.1", "10.0.0.0/8"}, false};
    app.set_settings(snapshot);
    app.open_allowlist_editor();
    EXPECT_EQ(app.allowlist_input, "10.0.0.1, 10.0.0.0/8");

    app.editor_focus = EditorFocus::Content;
    app.open_memory_editor("T", "C");
    EXPECT_EQ(app.mode, InputMode::EditMemory);
    EXPECT_EQ(app.editor_focus, EditorFocus::Title);
    EXPECT_EQ(app.editor_title, "T");
}

}  // namespace
}  // namespace tolv::tui
