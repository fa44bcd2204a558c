// Each view loaded from the fake server: the requests with their query pairs in order, what lands in
// the state, and failures on the status line; and the memory save.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_server/fake_server.h"
#include "tui/app/load_view.h"

namespace tolv::tui {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::HeaderPairs;

// The base URL and the transport both come from the fake server, so what the client sends is
// recorded there. Leaving out `space` gives a client that adds no `space_id`, either to the
// dashboard query or to the save body checked below.
TuiClient view_client_for(FakeServer& server, std::optional<std::string> space = {}) {
    return build_tui_client(TuiConfig{server.base_url(), {}, std::move(space), {}}, server.transport());
}

// One app goes through five views in turn, and each load sends exactly one request, so
// `requests[i]` belongs to the i-th view in the loop. State from earlier loads stays in place,
// while the status line at the end is the feed's.
TEST(TuiLoadView, ListsWithTheirPairs) {
    FakeServer server;
    server.on("GET", "/memories", FakeReply::json(200, Json::parse(R"({"memories":[{"id":"m1"}],"pagination":{"total":3}})")));
    server.on("GET", "/threads", FakeReply::json(200, Json::parse(R"({"threads":[{"id":"t1"}]})")));
    server.on("GET", "/graph/sample", FakeReply::json(200, Json::parse(R"({"nodes":[{"id":"n"}]})")));
    server.on("GET", "/agent/working-memory", FakeReply::json(200, Json::parse(R"({"content":"c","date":"d"})")));
    server.on("GET", "/agent/feed/events", FakeReply::json(200, Json::parse(R"({"events":[{},{}]})")));
    const TuiClient client = view_client_for(server, "sp");
    TuiApp app("l");
    // The two offsets differ so that a view reading the other's offset would show up in the query
    // pairs.
    app.memories_offset = 50;
    app.threads_offset = 100;
    for (TuiView view : {TuiView::Memories, TuiView::Threads, TuiView::Graph, TuiView::WorkingMemory, TuiView::Feed}) {
        app.view = view;
        load_view(app, client);
    }
    const auto requests = server.requests();
    // An assert rather than an expect: the indexing below would run past the end if a request were
    // missing.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].query, (HeaderPairs{{"limit", "50"}, {"offset", "50"}, {"space_id", "sp"}}));
    EXPECT_EQ(requests[1].query, (HeaderPairs{{"limit", "50"}, {"offset", "100"}, {"space_id", "sp"}}));
    EXPECT_EQ(requests[2].query, (HeaderPairs{{"limit", "100"}, {"depth", "1"}, {"space_id", "sp"}}));
    EXPECT_EQ(requests[3].query, (HeaderPairs{{"space_id", "sp"}}));
    EXPECT_EQ(requests[4].query,
              (HeaderPairs{{"limit", "50"}, {"offset", "0"}, {"last_n_days", "30"}, {"space_id", "sp"}}));
    EXPECT_EQ(app.memories.size(), 1u);
    // The total is `pagination.total`, not the number of rows: one row arrived, the total is 3.
    EXPECT_EQ(app.memories_total, 3u);
    // The threads reply has no `pagination`, so the total stays 0 even though one thread came
    // back.
    EXPECT_EQ(app.threads_total, 0u);
    EXPECT_TRUE(app.graph_loaded);
    EXPECT_EQ(app.working_memory, (WorkingMemoryDoc{"d", "c", true}));
    // The feed reply carries no total either, but here the two events are counted; with offset 0
    // that gives "1-2 of 2".
    EXPECT_EQ(app.feed_total, 2u);
    EXPECT_EQ(app.status, "1-2 of 2");
}

TEST(TuiLoadView, FailuresKeepTheData) {
    FakeServer server;
    server.on("GET", "/memories", FakeReply::json(500, {{"detail", "broken"}}));
    server.on("GET", "/stats", FakeReply::json(503, {{"detail", "down"}}));
    const TuiClient client = view_client_for(server);
    TuiApp app("l");
    app.view = TuiView::Memories;
    // A row from before the failed load, which must survive it.
    app.memories = {MemoryRow{"old", "Old", "", "", 0.5}};
    load_view(app, client);
    EXPECT_EQ(app.status, "Error: backend returned HTTP 500: broken");
    EXPECT_EQ(app.memories.size(), 1u);
    app.view = TuiView::Dashboard;
    load_view(app, client);
    EXPECT_EQ(app.status, "Error: offline: backend returned HTTP 503: down");
    EXPECT_FALSE(app.dashboard_loaded);
    // The single request is the one from the Memories view above; the dashboard gives up once
    // `/stats` fails.
    EXPECT_EQ(server.requests_to("GET", "/memories").size(), 1u);  // no recent-memories request
}

TEST(TuiLoadView, Dashboard) {
    FakeServer server;
    server.on("GET", "/stats", FakeReply::json(200, Json::parse(R"({"memory_count":2.5,"entity_count":4,"thread_count":"3"})")));
    server.on("GET", "/memories", FakeReply::json(500, Json::object()));
    const TuiClient client = view_client_for(server);
    TuiApp app("l");
    // No view is set, so this also relies on a new `TuiApp` starting on the dashboard.
    load_view(app, client);
    // The failed recent-memories request leaves its list empty but does not reach the status line,
    // unlike a failed `/stats`.
    EXPECT_EQ(app.status, "Ready");
    // Only the integer 4 gets through: the fraction 2.5 and the string "3" both end up as 0.
    EXPECT_EQ(app.stats, (DashboardStats{"", 0, 0, 0, 4, 0, 0, 0, 0}));
    EXPECT_TRUE(app.recent_memories.empty());
    EXPECT_EQ(server.requests_to("GET", "/memories").at(0).raw_query, "limit=8&offset=0");
}

TEST(TuiLoadView, SettingsFourRequests) {
    FakeServer server;
    server.on("GET", "/remote-llm/config",
              FakeReply::json(200, Json::parse(R"({"active_provider":null,"provider":"p","providers":{"zeta":1,"alpha":2},
                                                "purposes":{"default":{"provider":"p","model":"m"},"agents":{}}})")));
    server.on("GET", "/models/status", FakeReply::json(500, {{"detail", "x"}}));
    server.on("GET", "/api/remote-access/status", FakeReply::json(200, {{"running", true}}));
    server.on("GET", "/settings/cli-access", FakeReply::json(404, {{"detail", "nope"}}));
    TuiApp app("l");
    app.view = TuiView::Settings;
    load_view(app, view_client_for(server, "sp"));
    ASSERT_TRUE(app.settings);
    // `active_provider` decides, and null reads as "(none)" even though `provider` says "p".
    EXPECT_EQ(app.settings->provider, "(none)");
    // Sorted by name: the reply lists zeta first.
    EXPECT_EQ(app.settings->providers, (std::vector<std::string>{"alpha", "zeta"}));
    // A purpose with an empty object shows "(default)"; one with both fields joins them as "p /
    // m".
    EXPECT_EQ(app.settings->purposes, (std::vector<PurposeRow>{{"agents", "(default)"}, {"default", "p / m"}}));
    // Each of the four reads fails on its own: the error lands in that row's field, and the status
    // line still ends as "Ready".
    EXPECT_EQ(app.settings->embedding_status, "error: backend returned HTTP 500: x");
    EXPECT_EQ(app.settings->llm_status, "");
    EXPECT_EQ(app.settings->remote_access, "running");
    EXPECT_EQ(app.settings->access, std::nullopt);
    EXPECT_EQ(app.settings->access_error, "backend returned HTTP 404: nope");
    EXPECT_EQ(app.status, "Ready");
    // The client has a space, yet none of the settings requests may carry `space_id`.
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.raw_query, "");
    }
}

// Settings read empty: the access settings, which the LAN switch turns the other way, are unavailable
// rather than read as "off"; the other rows show what came as before.
TEST(TuiLoadView, AnEmptiedAccessReadIsNoSettings) {
    FakeServer server;
    for (const char* path :
         {"/remote-llm/config", "/models/status", "/api/remote-access/status", "/settings/cli-access"}) {
        server.on("GET", path, FakeReply::empty(200));
    }
    TuiApp app("l");
    app.view = TuiView::Settings;
    load_view(app, view_client_for(server));
    ASSERT_TRUE(app.settings);
    EXPECT_EQ(app.settings->provider, "(none)");
    EXPECT_EQ(app.settings->access, std::nullopt);
    EXPECT_EQ(app.settings->access_error, "/settings/cli-access returned 200 with an empty body");
}

TEST(TuiSaveMemory, PatchThenReload) {
    FakeServer server;
    // The slash in the id "a/b" must be sent as %2F, or it would split into two path segments and
    // miss this route.
    server.on("PATCH", "/memories/a%2Fb", FakeReply::json(200, Json::object()));
    server.on("GET", "/memories", FakeReply::json(200, Json::parse(R"({"memories":[{"id":"a/b","title":"New"}]})")));
    const TuiClient client = view_client_for(server, "sp");
    TuiApp app("l");
    app.view = TuiView::Memories;
    app.memories = {MemoryRow{"a/b", "Old", "", "", 0.5}};
    // Set so the check after the save can show that the reload drops the search.
    app.memories_searching = true;
    app.mode = InputMode::EditMemory;
    app.editor_title = "";
    app.editor_content = "line\n";
    int draws = 0;
    // The callback runs once, after the status becomes "Saving…" and before the final text
    // replaces it, so the user can see the progress.
    save_memory(app, client, [&] {
        ++draws;
        EXPECT_EQ(app.status, "Saving\u2026");
    });
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(app.mode, InputMode::Normal);
    EXPECT_EQ(app.status, "Saved \u00b7 memory refreshed");
    EXPECT_FALSE(app.memories_searching);
    EXPECT_EQ(app.memories.at(0).title, "New");
    // The PATCH comes first, ahead of the reload. An emptied title is sent as "" rather than left
    // out, the trailing newline is kept, and the space travels in the body.
    EXPECT_EQ(server.requests().at(0).body, R"({"title":"","content":"line\n","space_id":"sp"})");

    // Nothing selected: the editor closes and nothing is sent.
    FakeServer idle;
    TuiApp empty("l");
    empty.mode = InputMode::EditMemory;
    empty.status = "kept";
    // The callback fails the test if it runs: without a selected memory there is no draw, and the
    // old status stays.
    save_memory(empty, view_client_for(idle), [] { ADD_FAILURE(); });
    EXPECT_EQ(empty.mode, InputMode::Normal);
    EXPECT_EQ(empty.status, "kept");
    EXPECT_TRUE(idle.requests().empty());

    FakeServer refusing;
    refusing.on("PATCH", "/memories/m1", FakeReply::json(404, {{"detail", "gone"}}));
    TuiApp app2("l");
    app2.memories = {MemoryRow{"m1", "T", "", "", 0.5}};
    save_memory(app2, view_client_for(refusing), [] {});
    EXPECT_EQ(app2.status, "Error: backend returned HTTP 404: gone");
    // One request means a refused PATCH is not followed by a reload, which could have replaced the
    // error on the status line.
    EXPECT_EQ(refusing.requests().size(), 1u);
    EXPECT_EQ(refusing.requests().at(0).body, R"({"title":"","content":""})");
}

}  // namespace
}  // namespace tolv::tui
