/*
 * Fetches what the current view shows and hands it to the setters of `TuiApp`, which also write
 * the status line. Each request runs inside `attempt`, which turns an `Error` into a callback, so
 * a failed load leaves the interface running. `load_view` picks the requests by `app.view` and
 * reads the page offsets from `app` without changing them, so they must be set before the call.
 * `save_memory` sends the edit and then goes through `load_view` again, so the list shown
 * afterwards comes from the server and not from the editor's text.
 */
#include "tui/app/load_view.h"

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/json/json_read.h"

namespace tolv::tui {
namespace {

constexpr std::uint32_t kRecentCount = 8;

// A count that is missing from the reply becomes 0 and does not fail the load, so a shown 0 can
// mean either.
DashboardStats read_stats(const Json& reply) {
    DashboardStats stats;
    stats.top_source = json_str_or_empty(reply, "top_source");
    const auto count = [&](std::string_view key) { return json_member_i64(reply, key).value_or(0); };
    stats.memory_count = count("memory_count");
    stats.crystal_count = count("crystal_count");
    stats.thread_count = count("thread_count");
    stats.entity_count = count("entity_count");
    stats.community_count = count("community_count");
    stats.label_count = count("label_count");
    stats.total_nodes = count("total_nodes");
    stats.total_relationships = count("total_relationships");
    return stats;
}

// Two requests of unequal weight: the counts decide whether the view loads at all, while the
// recent memories are optional.
void load_dashboard(TuiApp& app, const TuiClient& client) {
    Json reply;
    // "Ready" stands on counts the server gave.
    if (!attempt([&] { reply = client.fetch_json("/stats", client.with_space({}), ReplyRead::Object); },
                 [&](const std::string& message) { app.set_error("offline: " + message); })) {
        // Leaving here keeps the earlier counts and the "Error: offline: ..." status, which
        // `set_dashboard` would overwrite with "Ready".
        return;
    }
    // Stays empty when the second request fails, and `set_dashboard` then replaces an earlier
    // recent list with nothing.
    std::vector<MemoryRow> recent;
    // The counts are worth showing without the recent memories.
    attempt([&] { recent = client.list_memories(kRecentCount, 0).rows; }, [](const std::string&) {});
    app.set_dashboard(read_stats(reply), std::move(recent));
}

// Each request has its own `attempt`, so one failing endpoint still lets the others fill their
// fields. Failures are kept as text inside the snapshot, and the status line ends on "Ready" even
// then.
void load_settings(TuiApp& app, const TuiClient& client) {
    SettingsSnapshot snapshot;
    const auto error_text = [](const std::string& message) { return "error: " + message; };
    attempt(
        [&] {
            const Json reply = client.fetch_json("/remote-llm/config", {});
            const Json* provider = json_member(reply, "active_provider");
            // The second key is tried only when the first gives no pointer. A value that is found
            // but is not a string ends as "(none)" without a further lookup.
            if (provider == nullptr) {
                provider = json_member(reply, "provider");
            }
            snapshot.provider = provider != nullptr && provider->is_string() ? provider->get<std::string>() : "(none)";
            if (const Json* providers = json_member(reply, "providers")) {
                snapshot.providers = read_provider_names(*providers);
            }
            snapshot.purposes = read_purposes(reply);
        },
        [&](const std::string& message) { snapshot.provider = error_text(message); });
    attempt(
        [&] {
            // One reply fills both statuses. If it fails, the message goes to `embedding_status`
            // and `llm_status` keeps its empty default.
            auto [embedding, llm] = read_model_statuses(client.fetch_json("/models/status", {}));
            snapshot.embedding_status = std::move(embedding);
            snapshot.llm_status = std::move(llm);
        },
        [&](const std::string& message) { snapshot.embedding_status = error_text(message); });
    attempt([&] { snapshot.remote_access = read_remote_access(client.fetch_json("/api/remote-access/status", {})); },
            [&](const std::string& message) { snapshot.remote_access = error_text(message); });
    // The LAN switch writes the opposite of what this read says, and the allow-list editor writes back
    // what it holds: a reply without them must not say "off" or "all devices allowed".
    attempt([&] { snapshot.access = client.get_cli_access(); },
            [&](const std::string& message) { snapshot.access_error = message; });
    // The snapshot is built from scratch and replaces the old one whole, so access settings from
    // an earlier load cannot outlive a failed read.
    app.set_settings(std::move(snapshot));
}

}  // namespace

// Catches `Error` alone; an exception of another type, or one thrown by `on_failure`, reaches the
// caller. Whatever `request` wrote through its captures before failing stays written.
bool attempt(const std::function<void()>& request, const std::function<void(const std::string&)>& on_failure) {
    try {
        request();
        return true;
    } catch (const Error& error) {
        on_failure(error.root_cause());
        return false;
    }
}

// Outside Settings, the setter runs last within its request, after fetching and parsing. A failure
// before it therefore leaves the rows already on screen and changes only the status.
void load_view(TuiApp& app, const TuiClient& client) {
    const auto show_error = [&](const std::string& message) { app.set_error(message); };
    switch (app.view) {
        case TuiView::Dashboard:
            load_dashboard(app, client);
            break;
        case TuiView::Settings:
            load_settings(app, client);
            break;
        case TuiView::Memories:
            attempt(
                [&] {
                    // Passing false for `searching` ends a search display and turns paging on
                    // again. With an offset of 100 this asks for rows 101 to 150.
                    auto page = client.list_memories(kPageSize, app.memories_offset);
                    app.set_memory_results(std::move(page.rows), page.total, false);
                },
                show_error);
            break;
        case TuiView::Threads:
            attempt(
                [&] {
                    const Json reply = client.fetch_json(
                        "/threads", client.with_space({{"limit", std::to_string(kPageSize)},
                                                       {"offset", std::to_string(app.threads_offset)}}));
                    app.set_thread_results(read_thread_rows(reply), read_pagination_total(reply), false);
                },
                show_error);
            break;
        case TuiView::Graph:
            attempt(
                [&] {
                    // The graph is fetched as one bounded sample without an offset, which is why
                    // it has no pages.
                    app.set_graph_results(
                        read_graph(client.fetch_json("/graph/sample", client.with_space({{"limit", "100"}, {"depth", "1"}}))),
                        false);
                },
                show_error);
            break;
        case TuiView::WorkingMemory:
            attempt(
                [&] {
                    app.set_working_memory(
                        read_working_memory(client.fetch_json("/agent/working-memory", client.with_space({}))));
                },
                show_error);
            break;
        case TuiView::Feed:
            attempt(
                [&] {
                    const Json reply = client.fetch_json(
                        "/agent/feed/events",
                        client.with_space({{"limit", std::to_string(kPageSize)},
                                           {"offset", std::to_string(app.feed_offset)},
                                           {"last_n_days", "30"}}));
                    auto events = read_feed_events(reply);
                    const auto total = json_member_u64(reply, "total");
                    // Without a "total" the events of this page stand in for it: 50 events at
                    // offset 0 read as "1-50 of 50" with no next page. The count has to be taken
                    // before `events` is moved from.
                    const auto count = static_cast<std::uint32_t>(total ? *total : events.size());
                    app.set_feed_results(std::move(events), count);
                },
                show_error);
            break;
    }
}

void save_memory(TuiApp& app, const TuiClient& client, const std::function<void()>& draw) {
    // Covers an empty list too, where the selection is 0 and so is the size. The editor closes
    // without a request, as there is no id to send.
    if (app.selected_memory >= app.memories.size()) {
        app.mode = InputMode::Normal;
        return;
    }
    // Copies, so the request does not depend on what `app` holds after `draw` has run.
    const std::string id = app.memories[app.selected_memory].id;
    const std::string title = app.editor_title;
    const std::string content = app.editor_content;
    // Leaving edit mode first makes the busy frame show the normal view. The mode stays Normal if
    // the request fails.
    app.mode = InputMode::Normal;
    app.status = "Saving\u2026";
    // The request blocks, so without this draw the "Saving" status would not be visible while it
    // runs.
    draw();
    if (!attempt([&] { client.update_memory(id, title, content); },
                 [&](const std::string& message) { app.set_error(message); })) {
        return;
    }
    load_view(app, client);
    // Must follow `load_view`, whose setter writes the page summary to the same status field.
    app.status = "Saved \u00b7 memory refreshed";
}

}  // namespace tolv::tui
