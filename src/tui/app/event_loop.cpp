/*
 * Runs the terminal interface as a single loop: draw the state, wait for a key, and let the
 * handler of the current input mode change that state. `start` comes first and `turn` then repeats
 * until a key has asked to quit. Handlers wait for the server's answer before they return, so a
 * text that announces work has to be drawn before the request is made. Requests run through
 * `attempt`, whose second function receives the message of a failure, so that the loop goes on and
 * shows it.
 */
#include "tui/app/event_loop.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/json/text_lists.h"
#include "core/output/unicode_text.h"
#include "tui/app/load_view.h"
#include "tui/ui/frame.h"

namespace tolv::tui {
namespace {

// Scrolling stops at this value; one more step would wrap the 16-bit position round to 0.
constexpr std::uint16_t kScrollMax = std::numeric_limits<std::uint16_t>::max();

// The place in this table is the number key: 1 is the Dashboard, 7 the Feed. `normal_key` indexes
// it with the keys 1 to 7, so the table and that range have to change together.
constexpr TuiView kTabs[] = {TuiView::Dashboard, TuiView::Memories,      TuiView::Threads, TuiView::Graph,
                             TuiView::Settings,  TuiView::WorkingMemory, TuiView::Feed};

// Does not look at the modifiers: Ctrl+S matches a plain `s` here too. Upper and lower case are
// different characters, which is how `J` and `j` get different meanings.
bool is_char(const KeyEvent& key, char32_t ch) {
    return key.code == KeyCode::Char && key.ch == ch;
}

bool is_ctrl_s(const KeyEvent& key) {
    return is_char(key, U's') && key.modifiers.ctrl;
}

// Stops at the end of the type, not at the end of the document, whose length is not looked at
// here.
void scroll_down(std::uint16_t& scroll) {
    if (scroll < kScrollMax) {
        ++scroll;
    }
}

void scroll_up(std::uint16_t& scroll) {
    if (scroll > 0) {
        --scroll;
    }
}

// The scroll position of a document view; none for the list views and the Dashboard.
std::uint16_t* document_scroll(TuiApp& app) {
    switch (app.view) {
        case TuiView::Graph:
            return &app.graph_scroll;
        case TuiView::Settings:
            return &app.settings_scroll;
        case TuiView::WorkingMemory:
            return &app.wm_scroll;
        default:
            return nullptr;
    }
}

// The selection of a list view; none elsewhere.
std::size_t* list_selection(TuiApp& app) {
    switch (app.view) {
        case TuiView::Memories:
            return &app.selected_memory;
        case TuiView::Threads:
            return &app.selected_thread;
        case TuiView::Feed:
            return &app.selected_event;
        default:
            return nullptr;
    }
}

// Has the same views as `list_selection`, so `change_page` can use both pointers once it is known
// that a list view is open.
std::uint32_t* page_offset(TuiApp& app) {
    switch (app.view) {
        case TuiView::Memories:
            return &app.memories_offset;
        case TuiView::Threads:
            return &app.threads_offset;
        case TuiView::Feed:
            return &app.feed_offset;
        default:
            return nullptr;
    }
}

// The pointer leads into the list of rows and does not survive a reload of it. An index past the
// end, as in an empty list, gives null.
const MemoryRow* selected_memory(const TuiApp& app) {
    if (app.view != TuiView::Memories || app.selected_memory >= app.memories.size()) {
        return nullptr;
    }
    return &app.memories[app.selected_memory];
}

// For memories and threads, having rows is what counts as loaded, so an empty list is asked for
// again when its view is next entered. The other views have a flag and can be loaded and empty.
bool view_is_loaded(const TuiApp& app, TuiView view) {
    switch (view) {
        case TuiView::Dashboard:
            return app.dashboard_loaded;
        case TuiView::Memories:
            return !app.memories.empty();
        case TuiView::Threads:
            return !app.threads.empty();
        case TuiView::Graph:
            return app.graph_loaded;
        case TuiView::Settings:
            return app.settings_loaded;
        case TuiView::WorkingMemory:
            return app.working_memory_loaded;
        case TuiView::Feed:
            return app.feed_loaded;
    }
    return false;
}

// Whether the server reported the setting: one it did not is never written back from its default.
bool allowlist_known(const TuiApp& app) {
    return app.settings && app.settings->access && app.settings->access->ip_allowlist_known;
}

bool lan_switch_known(const TuiApp& app) {
    return app.settings && app.settings->access && app.settings->access->bind_known;
}

void append_char(std::string& text, const KeyEvent& key) {
    // A key carries one code point, which may become up to four bytes of the text.
    append_utf8(text, key.ch);
}

// Typed text only ever holds whole characters, so the last one starts at the last byte that is not
// a continuation byte.
void remove_last_char(std::string& text) {
    while (!text.empty()) {
        // Made unsigned so that the mask works on the plain byte value. For "é", stored as C3 A9,
        // the first round removes A9, since A9 & C0 is 80; the second removes C3, since C3 & C0 is
        // C0, and stops.
        const auto byte = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((byte & 0xC0) != 0x80) {
            return;
        }
    }
}

}  // namespace

void TerminalBackend::draw(const TuiApp& app) {
    // The memo belongs to the backend, so what `draw_frame` keeps in it outlasts a single frame.
    m_screen.draw([&](Buffer& buffer) { draw_frame(buffer, app, &m_memo); });
}

std::optional<KeyEvent> TerminalBackend::next_key(std::chrono::milliseconds timeout) {
    return m_keys.next(timeout);
}

EventLoop::EventLoop(TuiClient client, std::string connection_label, LoopBackend& backend, CopyText copy)
    : m_client(std::move(client)), m_app(std::move(connection_label)), m_backend(backend), m_copy(std::move(copy)) {}

void EventLoop::draw() {
    m_backend.draw(m_app);
}

// Draws at once, because the request that follows holds up the loop: a status that was merely set
// would not be seen until the work was over.
void EventLoop::busy(std::string_view status) {
    m_app.status = status;
    draw();
}

void EventLoop::show_failure(const std::string& message) {
    m_app.set_error(message);
}

// The first frame is drawn before the health check, so the screen is not blank while the server is
// waited for. A failed check skips the load but not the loop, and `r` can load the view later.
void EventLoop::start() {
    draw();
    const bool healthy = attempt([&] { m_client.check_health(); }, [&](const std::string& reason) {
        m_app.set_error("backend unreachable (" + reason + "). Start the server, then press r.");
    });
    if (healthy) {
        load_view(m_app, m_client);
    }
}

// The quit flag is tested at the top, so the turn that handles the quit key still returns true and
// the next one ends the loop without drawing again.
bool EventLoop::turn(EventSource& events) {
    if (m_app.should_quit) {
        return false;
    }
    draw();
    const std::optional<KeyEvent> key = events.next_key(kEventWait);
    if (!key) {
        // The spinner and the Dashboard's pulse move only while nothing else happens.
        if (m_app.mode == InputMode::Normal &&
            (m_app.view == TuiView::Dashboard || m_app.status.ends_with("\u2026"))) {
            // A status ending in an ellipsis counts as work in progress and is animated, so the
            // final status texts here end in something else.
            ++m_app.tick;
        }
        return true;
    }
    handle_key(*key);
    return true;
}

// The mode decides alone who gets the key: a `q` typed into a search is text and does not quit.
// Keys without a meaning in the mode are dropped.
void EventLoop::handle_key(const KeyEvent& key) {
    switch (m_app.mode) {
        case InputMode::Normal:
            normal_key(key);
            break;
        case InputMode::Search:
            search_key(key);
            break;
        case InputMode::EditMemory:
        case InputMode::AddMemory:
            editor_key(key);
            break;
        case InputMode::EditAllowlist:
            allowlist_key(key);
            break;
        case InputMode::ConfirmDelete:
            confirm_delete_key(key);
            break;
        case InputMode::Help:
            if (is_char(key, U'q') || is_char(key, U'?') || key.code == KeyCode::Esc) {
                m_app.mode = InputMode::Normal;
            }
            break;
    }
}

// One chain in which the first match takes the key, even when the view then has no use for it: `/`
// in the Feed does nothing and is not tried further down.
void EventLoop::normal_key(const KeyEvent& key) {
    TuiApp& app = m_app;
    const TuiView view = app.view;
    const bool list_view = view == TuiView::Memories || view == TuiView::Threads || view == TuiView::Feed;
    // Null where the view has no scroll position of its own; `J` and `K` then move the shared
    // `detail_scroll`.
    std::uint16_t* scroll = document_scroll(app);

    if (is_char(key, U'q') || key.code == KeyCode::Esc) {
        app.should_quit = true;
    } else if (key.code == KeyCode::Char && key.ch >= U'1' && key.ch <= U'7') {
        // The range was tested just before, so the index runs from 0 for `1` to 6 for `7`.
        switch_view(kTabs[key.ch - U'1']);
    } else if (is_char(key, U'?')) {
        app.mode = InputMode::Help;
    } else if (is_char(key, U'r')) {
        busy("Refreshing\u2026");
        load_view(app, m_client);
    } else if (is_char(key, U'/')) {
        if (view == TuiView::Memories || view == TuiView::Threads || view == TuiView::Graph) {
            app.search_query.clear();
            app.mode = InputMode::Search;
        }
    } else if (is_char(key, U'j') || key.code == KeyCode::Down) {
        if (list_view) {
            app.select_next();
        } else if (scroll != nullptr) {
            scroll_down(*scroll);
        }
    } else if (is_char(key, U'k') || key.code == KeyCode::Up) {
        // On the first row the selection stays where it is, but the detail pane still goes back to
        // its top.
        if (std::size_t* selection = list_selection(app)) {
            if (*selection > 0) {
                --*selection;
            }
            app.detail_scroll = 0;
        } else if (scroll != nullptr) {
            scroll_up(*scroll);
        } else if (view == TuiView::Dashboard) {
            app.detail_scroll = 0;
        }
    } else if (is_char(key, U'J') || key.code == KeyCode::PageDown) {
        scroll_down(scroll != nullptr ? *scroll : app.detail_scroll);
    } else if (is_char(key, U'K') || key.code == KeyCode::PageUp) {
        scroll_up(scroll != nullptr ? *scroll : app.detail_scroll);
    } else if (is_char(key, U'n') || is_char(key, U'p')) {
        if (list_view) {
            change_page(is_char(key, U'n'));
        }
    } else if (key.code == KeyCode::Enter) {
        // `open_thread` indexes the list without a test of its own, so an empty list or an
        // outdated selection has to be stopped here.
        if (view == TuiView::Threads && app.selected_thread < app.threads.size()) {
            open_thread();
        }
    } else if (is_char(key, U'a')) {
        if (view == TuiView::Memories) {
            app.editor_title.clear();
            app.editor_content.clear();
            app.editor_focus = EditorFocus::Title;
            app.mode = InputMode::AddMemory;
        }
    } else if (selected_memory(app) != nullptr &&
               (is_char(key, U'e') || is_char(key, U'd') || is_char(key, U'c') || is_char(key, U'y'))) {
        // The condition of this branch has found a selected memory, which `edit_memory` and
        // `copy_selected` rely on when they dereference it.
        if (is_char(key, U'e')) {
            edit_memory();
        } else if (is_char(key, U'd')) {
            app.mode = InputMode::ConfirmDelete;
        } else {
            copy_selected(is_char(key, U'y'));
        }
    } else if (is_char(key, U'i')) {
        if (view == TuiView::Settings) {
            if (allowlist_known(app)) {
                app.open_allowlist_editor();
            } else {
                // The editor stays closed when the server's list is unknown, since saving would
                // replace a list that nobody has seen.
                app.status = "IP allowlist unavailable";
            }
        }
    } else if (is_char(key, U'l')) {
        if (view == TuiView::Settings) {
            toggle_lan();
        }
    }
}

void EventLoop::search_key(const KeyEvent& key) {
    TuiApp& app = m_app;
    if (key.code == KeyCode::Char) {
        append_char(app.search_query, key);
    } else if (key.code == KeyCode::Backspace) {
        remove_last_char(app.search_query);
    } else if (key.code == KeyCode::Enter) {
        submit_search();
    } else if (key.code == KeyCode::Esc) {
        // Leaving the search drops the query and returns the list to its first page; the offset
        // has to be reset before the reload.
        app.search_query.clear();
        app.mode = InputMode::Normal;
        if (app.view == TuiView::Memories) {
            app.memories_offset = 0;
        } else if (app.view == TuiView::Threads) {
            app.threads_offset = 0;
        }
        load_view(app, m_client);
    }
}

// Serves both adding and editing; the mode tells them apart.
void EventLoop::editor_key(const KeyEvent& key) {
    TuiApp& app = m_app;
    const bool adding = app.mode == InputMode::AddMemory;
    // Chosen from the focus as it was when the key arrived, so a Tab takes effect with the next
    // key.
    std::string& field = app.editor_focus == EditorFocus::Title ? app.editor_title : app.editor_content;
    // Has to stand before the test for characters, which would otherwise type an `s` into the
    // field.
    if (is_ctrl_s(key)) {
        if (adding) {
            create_memory();
        } else {
            save_memory(app, m_client, [&] { draw(); });
        }
    } else if (key.code == KeyCode::Char) {
        append_char(field, key);
    } else if (key.code == KeyCode::Backspace) {
        remove_last_char(field);
    } else if (key.code == KeyCode::Tab) {
        app.editor_focus = app.editor_focus == EditorFocus::Title ? EditorFocus::Content : EditorFocus::Title;
    } else if (key.code == KeyCode::Enter) {
        // Enter means three things: a line break in the content, a step to the content while
        // adding, and a save from the title while editing. From the content, Ctrl+S is the key
        // that saves.
        if (app.editor_focus == EditorFocus::Content) {
            app.editor_content += '\n';
        } else if (adding) {
            app.editor_focus = EditorFocus::Content;
        } else {
            save_memory(app, m_client, [&] { draw(); });
        }
    } else if (key.code == KeyCode::Esc) {
        // The typed texts are left in place; `a` clears them when it opens the editor again.
        app.mode = InputMode::Normal;
    }
}

void EventLoop::allowlist_key(const KeyEvent& key) {
    TuiApp& app = m_app;
    if (key.code == KeyCode::Char) {
        append_char(app.allowlist_input, key);
    } else if (key.code == KeyCode::Backspace) {
        remove_last_char(app.allowlist_input);
    } else if (key.code == KeyCode::Enter) {
        save_allowlist();
    } else if (key.code == KeyCode::Esc) {
        app.mode = InputMode::Normal;
    }
}

// Keys other than `y`, `n` and Esc leave the question open, so a stray key neither deletes nor
// cancels.
void EventLoop::confirm_delete_key(const KeyEvent& key) {
    if (is_char(key, U'y')) {
        delete_memory();
    } else if (is_char(key, U'n') || key.code == KeyCode::Esc) {
        m_app.mode = InputMode::Normal;
    }
}

// Choosing the view that is already open does nothing; `r` is the key that loads it again.
void EventLoop::switch_view(TuiView target) {
    TuiApp& app = m_app;
    if (app.view == target) {
        return;
    }
    // Set before the load, because `load_view` is told which view to fetch only through `app`. The
    // detail position is shared between views and would otherwise carry over.
    app.view = target;
    app.detail_scroll = 0;
    if (view_is_loaded(app, target)) {
        app.refresh_view_status();
        return;
    }
    busy(kLoadingStatus);
    load_view(app, m_client);
}

void EventLoop::submit_search() {
    TuiApp& app = m_app;
    // A copy, since the trimmed view points into `search_query`, which stays as typed.
    const std::string query(trim_white_space(app.search_query));
    app.mode = InputMode::Normal;
    // A blank query loads the view in the usual way and sends no search.
    if (query.empty()) {
        load_view(app, m_client);
        return;
    }
    busy("Searching\u2026");
    attempt(
        [&] {
            switch (app.view) {
                case TuiView::Memories: {
                    // The rows are put in place only after the call has returned, so a failed
                    // search leaves the earlier ones on screen.
                    auto found = m_client.search_memories(query, kPageSize);
                    app.set_memory_results(std::move(found.rows), found.total, true);
                    break;
                }
                case TuiView::Threads: {
                    auto found = m_client.search_threads(query, kPageSize);
                    app.set_thread_results(std::move(found.rows), found.total, true);
                    break;
                }
                case TuiView::Graph:
                    app.set_graph_results(m_client.search_graph(query, 30), true);
                    break;
                // Not reached from the keyboard: `/` opens the search in these three views only,
                // and no key changes the view while it is open.
                default:
                    break;
            }
        },
        [&](const std::string& message) { show_failure(message); });
}

void EventLoop::open_thread() {
    TuiApp& app = m_app;
    const std::string id = app.threads[app.selected_thread].id;
    if (id.empty()) {
        app.status = "Thread has no id";
        return;
    }
    // The transcript is already there; returning keeps the reader's scroll position and saves a
    // request.
    if (id == app.open_thread_id) {
        return;
    }
    busy("Loading thread\u2026");
    attempt(
        [&] {
            // The text and its id are set together once the request has succeeded. After a failure
            // the old transcript keeps its old id, and Enter on the same row tries again.
            std::string transcript = m_client.get_thread(id);
            app.thread_transcript = std::move(transcript);
            app.open_thread_id = id;
            app.detail_scroll = 0;
            app.status = "Transcript loaded \u00b7 J/K scroll";
        },
        [&](const std::string& message) { show_failure(message); });
}

void EventLoop::edit_memory() {
    const MemoryRow row = *selected_memory(m_app);
    MemoryRow fetched;
    // The row's own texts stand in for a memory that cannot be fetched, or whose reply is not the
    // memory (`get_memory`); the editor opens either way, on an empty title where the row's "Untitled"
    // stands for none.
    if (attempt([&] { fetched = m_client.get_memory(row.id); }, [](const std::string&) {})) {
        m_app.open_memory_editor(fetched.title, fetched.content);
    } else {
        m_app.open_memory_editor(row.untitled ? std::string() : row.title, row.content);
    }
}

void EventLoop::change_page(bool forward) {
    TuiApp& app = m_app;
    // At either end of the list the key does nothing, not even a reload.
    if (forward ? !app.has_next_page() : !app.has_previous_page()) {
        return;
    }
    // Not null, as `normal_key` calls this for list views alone.
    std::uint32_t& offset = *page_offset(app);
    if (forward) {
        // Added in 64 bits and then capped, since a 32-bit sum near the top of the range would
        // wrap round to an early page.
        offset = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(std::uint64_t{offset} + kPageSize, std::numeric_limits<std::uint32_t>::max()));
    } else {
        // An offset smaller than a page goes to 0; the unsigned subtraction would wrap to a huge
        // one.
        offset = offset > kPageSize ? offset - kPageSize : 0;
    }
    *list_selection(app) = 0;
    busy(kLoadingStatus);
    load_view(app, m_client);
}

// `id` chooses between the two copy keys: `y` copies the id, `c` the content.
void EventLoop::copy_selected(bool id) {
    const MemoryRow& row = *selected_memory(m_app);
    const bool copied = m_copy(id ? row.id : row.content);
    if (!copied) {
        m_app.status = "Clipboard unavailable";
    } else {
        m_app.status = id ? "Copied \u00b7 memory id" : "Copied \u00b7 memory content";
    }
}

void EventLoop::toggle_lan() {
    TuiApp& app = m_app;
    if (!lan_switch_known(app)) {
        app.status = "LAN settings unavailable";
        return;
    }
    // The new value is the opposite of what the server reported, which is why an unknown setting
    // cannot be switched.
    const bool all_interfaces = !app.settings->access->bind_backend_all_interfaces;
    busy("Updating LAN access\u2026");
    // A braced pair that starts with a string becomes a JSON object, so with true this sends
    // {"bindBackendAllInterfaces": true} and no other setting.
    update_access(Json{{"bindBackendAllInterfaces", all_interfaces}});
}

void EventLoop::save_allowlist() {
    TuiApp& app = m_app;
    if (!allowlist_known(app)) {
        // The editor is closed here too, so the status is not left behind an input that cannot be
        // saved.
        app.mode = InputMode::Normal;
        app.status = "IP allowlist unavailable";
        return;
    }
    // Line breaks separate entries just as commas do: "a\nb" becomes "a,b" and is split into two.
    const std::vector<std::string> entries = tui_split_comma_list(replace_char(app.allowlist_input, '\n', ','));
    app.mode = InputMode::Normal;
    busy("Saving allowlist\u2026");
    // Starts as an array, so that no entries are sent as an empty list and not as null.
    Json list = Json::array();
    for (const std::string& entry : entries) {
        list.push_back(entry);
    }
    update_access(Json{{"ipAllowlist", std::move(list)}});
}

// Only with the changed setting read (`toggle_lan`, `save_allowlist`).
void EventLoop::update_access(const Json& changes) {
    TuiApp& app = m_app;
    attempt(
        [&] {
            // What the server took is shown, never a default: the next edit starts from it. A failed
            // save changes nothing shown.
            app.settings->access = m_client.update_cli_access(changes, *app.settings->access);
            // An earlier access error no longer holds once the server has answered with the
            // current settings.
            app.settings->access_error.reset();
            app.status = "Saved. Restart tolv serve/service to apply.";
        },
        [&](const std::string& message) { show_failure(message); });
}

void EventLoop::create_memory() {
    TuiApp& app = m_app;
    const std::string title(trim_white_space(app.editor_title));
    const std::string content(trim_white_space(app.editor_content));
    // A title may be empty, content may not. The mode is left alone here, so the editor stays open
    // with what was typed.
    if (content.empty()) {
        app.status = "Content is required";
        return;
    }
    app.mode = InputMode::Normal;
    busy("Creating\u2026");
    attempt(
        [&] {
            m_client.create_memory(title, content);
            // The reload is to show the plain list from its first page, not a later page or the
            // results of an old search.
            app.memories_offset = 0;
            app.memories_searching = false;
            load_view(app, m_client);
            // Set after `load_view`, so that this is the text left standing whatever the load put
            // there.
            app.status = "Created \u00b7 memory entered the graph";
        },
        [&](const std::string& message) { show_failure(message); });
}

void EventLoop::delete_memory() {
    TuiApp& app = m_app;
    const MemoryRow* row = selected_memory(app);
    // Tested again, as this method does not rely on how the question was opened; without a row the
    // question is simply closed.
    if (row == nullptr) {
        app.mode = InputMode::Normal;
        return;
    }
    // Copied, because the reload after the deletion replaces the rows that `row` points into.
    const std::string id = row->id;
    app.status = "Deleting\u2026";
    app.mode = InputMode::Normal;
    draw();
    attempt(
        [&] {
            m_client.delete_memory(id);
            // Reached only when the server has deleted the memory; after a failure the list stays
            // as it was.
            load_view(app, m_client);
            app.status = "Deleted \u00b7 list refreshed";
        },
        [&](const std::string& message) { show_failure(message); });
}

void run_event_loop(TuiClient client, std::string connection_label, LoopBackend& backend, EventSource& events,
                    CopyText copy) {
    EventLoop loop(std::move(client), std::move(connection_label), backend, std::move(copy));
    loop.start();
    // The body is empty because `turn` does the work of a round and reports whether another should
    // follow.
    while (loop.turn(events)) {
    }
}

}  // namespace tolv::tui
