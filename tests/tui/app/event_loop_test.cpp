// The event loop driven by scripted key presses against the fake server: every key of every mode,
// the mode changes, the requests each action sends (path, query pairs in order, body), the busy
// texts on screen while they run, and the state left behind.
#include "tui/app/event_loop.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/output/unicode_text.h"
#include "fake_server/fake_server.h"
#include "fake_server/recorded_transport.h"
#include "tui/ui/frame.h"

namespace tolv::tui {
namespace {

using test::FakeReply;
using test::FakeServer;
using Strings = std::vector<std::string>;

// A key by its name ("Enter", "Ctrl+s", ...); any other text stands for its characters typed one by one.
std::vector<KeyEvent> keys_of(const Strings& names) {
    // Only these names and `Ctrl+s` stand for special keys. A name missing here is not reported:
    // "PgUp" would be typed as the four letters P, g, U and p, so a new special key has to be
    // added before a script can use it.
    static const std::map<std::string, KeyCode> named = {
        {"Enter", KeyCode::Enter}, {"Esc", KeyCode::Esc},       {"Tab", KeyCode::Tab},
        {"Up", KeyCode::Up},       {"Down", KeyCode::Down},     {"PageUp", KeyCode::PageUp},
        {"PageDown", KeyCode::PageDown}, {"Backspace", KeyCode::Backspace}};
    std::vector<KeyEvent> keys;
    for (const std::string& name : names) {
        if (const auto found = named.find(name); found != named.end()) {
            keys.push_back(KeyEvent::key(found->second));
        } else if (name == "Ctrl+s") {
            keys.push_back(KeyEvent::ctrl(U's'));
        } else {
            // Walks the text by code point, not by byte: " é q " has six bytes but gives five key
            // presses, as the terminal would deliver them. `step.length` moves the position past
            // the bytes just decoded.
            for (std::size_t pos = 0; pos < name.size();) {
                const Utf8Step step = decode_utf8_at(name, pos);
                keys.push_back(KeyEvent::character(step.code));
                pos += step.length;
            }
        }
    }
    return keys;
}

// Draws every frame into a 120×40 buffer and keeps the status line each one showed; can be told to
// fail at a given draw, as a broken terminal would. Also keeps what the loop put on the clipboard.
class RecordingBackend final : public LoopBackend {
public:
    // The number of statuses kept is also the number of frames drawn so far, so `fail_at` counts
    // from zero: 4 lets four frames through and fails the fifth. The check comes first, so a
    // failed draw leaves no status behind.
    void draw(const TuiApp& app) override {
        if (fail_at && statuses.size() == *fail_at) {
            throw Error("cannot write to the terminal: Input/output error");
        }
        // Each frame goes into a new buffer, so nothing left from an earlier frame can hide a cell
        // that the present one fails to write.
        Buffer buffer(Rect{0, 0, 120, 40});
        draw_frame(buffer, app);
        last = std::move(buffer);
        statuses.push_back(app.status);
    }

    Strings statuses;
    // Filled by the clipboard callback that a test hands to the loop, not by `draw`; the two lists
    // share this object so that a case's check can look at both.
    Strings copied;
    Buffer last;
    std::optional<std::size_t> fail_at;
};

// Hands out the scripted presses; none stands for a poll that timed out. Past the script it fails as
// a closed terminal does, so a test that forgets to quit ends instead of spinning.
class ScriptedKeys final : public EventSource {
public:
    // Copied into a deque, so that `next_key` can take presses off the front one by one.
    explicit ScriptedKeys(std::vector<std::optional<KeyEvent>> script) : m_script(script.begin(), script.end()) {}
    std::optional<KeyEvent> next_key(std::chrono::milliseconds timeout) override {
        // Runs on each poll, so a loop that waited for any other time would fail in the tests that
        // use a script.
        EXPECT_EQ(timeout, kEventWait);
        if (m_script.empty()) {
            throw Error("the terminal was closed");
        }
        auto next = m_script.front();
        m_script.pop_front();
        return next;
    }

private:
    std::deque<std::optional<KeyEvent>> m_script;
};

// "METHOD target" and, when a body was sent, a blank and the body.
Strings sent(const FakeServer& server) {
    // Lists what the server has received since it was started, in order of arrival. A test that
    // presses keys in several rounds therefore has to expect the earlier requests again in front
    // of the new ones.
    Strings lines;
    for (const auto& request : server.requests()) {
        lines.push_back(request.method + " " + request.target + (request.body.empty() ? "" : " " + request.body));
    }
    return lines;
}

// The last two fields are the same for each row; the cases differ in id, title and content, which
// are what the keys copy, edit and send.
MemoryRow memory(std::string id, std::string title, std::string content = "") {
    return MemoryRow{std::move(id), std::move(title), std::move(content), "", 0.5};
}

// Numbered from 1: a count of 3 gives m1 to m3 with the titles "Memory 1" to "Memory 3".
std::vector<MemoryRow> memory_rows(std::size_t count) {
    std::vector<MemoryRow> rows;
    for (std::size_t i = 0; i < count; ++i) {
        rows.push_back(memory("m" + std::to_string(i + 1), "Memory " + std::to_string(i + 1)));
    }
    return rows;
}

// One row and a total of 1, whatever page was asked for. That is why cases that load a later page
// with it end on texts like "51-51 of 1": the range comes from the offset and the number of rows,
// the total from the reply.
const Json kAlphaPage = Json::parse(R"({"memories":[{"id":"m1","title":"Alpha","content":"alpha body"}],
                                        "pagination":{"total":1}})");

// The Memories view showing Alpha alone.
void alpha_shown(FakeServer&, TuiApp& app) {
    // Has the signature of `LoopCase::setup`, so cases can name it directly. Setting the results
    // also writes the summary "1-1 of 1" into the status, which is the text expected wherever the
    // keys leave the status alone.
    app.view = TuiView::Memories;
    app.set_memory_results({memory("m1", "Alpha", "alpha body")}, 1, false);
}

// Puts the settings in place without any request, so a case's request list begins with what its
// own keys send. Without `access` the snapshot carries an error text instead, as after a read that
// failed.
void settings_shown(TuiApp& app, std::optional<AccessSettings> access) {
    app.view = TuiView::Settings;
    SettingsSnapshot snapshot;
    snapshot.access = std::move(access);
    if (!snapshot.access) {
        snapshot.access_error = "backend returned HTTP 404: nope";
    }
    app.set_settings(std::move(snapshot));
}

// One row of the table tests: `setup` prepares server replies and app state, `keys` are pressed in
// order, and the requests, status and mode are compared afterwards. An empty `requests` demands
// that nothing was sent. A row without `check` also demands that nothing was copied, so a row that
// copies must bring its own check.
struct LoopCase {
    const char* name;
    std::function<void(FakeServer&, TuiApp&)> setup;
    Strings keys;
    Strings requests;  // as `sent` writes them
    std::string status;
    InputMode mode = InputMode::Normal;
    std::function<void(const TuiApp&, const RecordingBackend&)> check = {};
};

// GoogleTest finds this function by the argument's namespace and prints the name in its messages;
// without it a failing row would be shown as a dump of bytes.
void PrintTo(const LoopCase& c, std::ostream* out) {
    *out << c.name;
}

class LoopKeys : public ::testing::TestWithParam<LoopCase> {};

// The keys go straight to `handle_key`; neither `start` nor `turn` is called. So no health check
// or first load appears among the requests, and the frames recorded are just those that an action
// draws for its busy text. An empty `statuses` means that no busy text was shown.
TEST_P(LoopKeys, SendsAndLeaves) {
    const LoopCase& c = GetParam();
    FakeServer server;
    RecordingBackend backend;
    // The empty parts of the configuration leave the requests without a space, so their targets
    // carry no `space_id`; the `LoopRun` tests below set one.
    EventLoop loop(build_tui_client(TuiConfig{server.base_url(), {}, {}, {}}, server.transport()), "label", backend,
                   [&](std::string_view text) {
                       // Recorded before the answer is given, so a refused copy is listed too. The
                       // text "refused" is the one that makes the clipboard fail, which lets a row
                       // choose the failure through the id it copies.
                       backend.copied.emplace_back(text);
                       return text != "refused";
                   });
    // Must come before the keys: it registers the replies and puts the app into the view that the
    // keys are meant for.
    c.setup(server, loop.app());
    for (const KeyEvent& key : keys_of(c.keys)) {
        loop.handle_key(key);
    }
    const TuiApp& app = loop.app();
    EXPECT_EQ(sent(server), c.requests);
    EXPECT_EQ(app.status, c.status);
    EXPECT_EQ(app.mode, c.mode);
    if (c.check) {
        c.check(app, backend);
    } else {
        EXPECT_TRUE(backend.copied.empty());
    }
}

// GoogleTest builds the test's name from this, so row names have to be unique within a suite and
// made of letters and digits.
std::string test_name(const ::testing::TestParamInfo<LoopCase>& info) {
    return info.param.name;
}

// Normal mode: tabs, help, refresh, the search line, moving and scrolling.
INSTANTIATE_TEST_SUITE_P(
    Normal, LoopKeys,
    ::testing::Values(
        LoopCase{"QuitWithQ", alpha_shown, {"q"}, {}, "1-1 of 1", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend& backend) {
                     // Quitting sets a flag and nothing more: no frame is drawn, and the status
                     // stays what the setup left.
                     EXPECT_TRUE(app.should_quit);
                     EXPECT_TRUE(backend.statuses.empty());
                 }},
        LoopCase{"QuitWithEsc", alpha_shown, {"Esc"}, {}, "1-1 of 1", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend&) { EXPECT_TRUE(app.should_quit); }},
        LoopCase{"TabToALoadedViewShowsItsSummary",
                 [](FakeServer&, TuiApp& app) {
                     // The rows are given while the Dashboard is still the view. The switch then
                     // needs no request: it shows their summary as the status and puts the detail
                     // scroll, 5 here, back to 0.
                     app.set_memory_results({memory("m1", "Alpha")}, 1, false);
                     app.set_dashboard({}, {});
                     app.detail_scroll = 5;
                 },
                 {"2"}, {}, "1-1 of 1", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend& backend) {
                     EXPECT_EQ(app.view, TuiView::Memories);
                     EXPECT_EQ(app.detail_scroll, 0);
                     EXPECT_TRUE(backend.statuses.empty());
                 }},
        LoopCase{"AnEmptyMemoryListReloadsOnEverySwitch",
                 [](FakeServer& server, TuiApp& app) {
                     server.on("GET", "/memories", FakeReply::json(200, Json::parse(R"({"memories":[]})")));
                     // Counts as loading the Dashboard, so the `1` between the two `2` presses
                     // sends nothing. Otherwise its own reads would stand in the request list too.
                     app.set_dashboard({}, {});
                 },
                 {"2", "1", "2"},
                 {"GET /memories?limit=50&offset=0", "GET /memories?limit=50&offset=0"}, "No memories",
                 InputMode::Normal,
                 [](const TuiApp&, const RecordingBackend& backend) {
                     // One busy frame for each of the two loads. An empty list is not remembered
                     // as loaded, so coming back asks again.
                     EXPECT_EQ(backend.statuses, (Strings{"Loading\u2026", "Loading\u2026"}));
                 }},
        LoopCase{"TheCurrentTabDoesNothing",
                 [](FakeServer& server, TuiApp& app) {
                     alpha_shown(server, app);
                     // Written after `alpha_shown`, which sets the status itself. Any reload or
                     // fresh summary would replace this text, so its survival shows that the key
                     // did nothing.
                     app.status = "kept";
                 },
                 {"2"}, {}, "kept"},
        LoopCase{"EveryTabInItsOrder",
                 [](FakeServer& server, TuiApp& app) {
                     // Replies are registered by path without the query, so this one serves both
                     // the Memories page (`limit=50`) and the Dashboard's short list (`limit=8`)
                     // at the end.
                     server.on("GET", "/memories", FakeReply::json(200, kAlphaPage));
                     server.on("GET", "/threads", FakeReply::json(200, Json::parse(R"({"threads":[{"id":"t1"}]})")));
                     server.on("GET", "/graph/sample", FakeReply::json(200, Json::object()));
                     server.on("GET", "/agent/working-memory", FakeReply::json(200, Json::object()));
                     server.on("GET", "/stats", FakeReply::json(200, Json::object()));
                     // The Settings view is the one tab here that needs four reads; they are
                     // expected in the order of these four replies. Empty objects are accepted by
                     // the views, which is why the walk still ends on "Ready".
                     server.on("GET", "/remote-llm/config", FakeReply::json(200, Json::object()));
                     server.on("GET", "/models/status", FakeReply::json(200, Json::object()));
                     server.on("GET", "/api/remote-access/status", FakeReply::json(200, Json::object()));
                     server.on("GET", "/settings/cli-access", FakeReply::json(200, Json::object()));
                     // Feed is the view that none of the keys goes to, so each press is a real
                     // change of tab. It also leaves the Dashboard unloaded, so the final `1` has
                     // to fetch it.
                     app.view = TuiView::Feed;
                 },
                 {"2", "3", "4", "5", "6", "1"},
                 {"GET /memories?limit=50&offset=0", "GET /threads?limit=50&offset=0",
                  "GET /graph/sample?limit=100&depth=1", "GET /remote-llm/config", "GET /models/status",
                  "GET /api/remote-access/status", "GET /settings/cli-access", "GET /agent/working-memory",
                  "GET /stats", "GET /memories?limit=8&offset=0"},
                 "Ready", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend&) { EXPECT_EQ(app.view, TuiView::Dashboard); }},
        LoopCase{"SevenLoadsTheFeed",
                 [](FakeServer& server, TuiApp&) {
                     // The feed is asked for with a window of 30 days besides the usual limit and
                     // offset.
                     server.on("GET", "/agent/feed/events", FakeReply::json(200, Json::parse(R"({"events":[]})")));
                 },
                 {"7"}, {"GET /agent/feed/events?limit=50&offset=0&last_n_days=30"}, "No feed events"},
        LoopCase{"HelpOpens", alpha_shown, {"?"}, {}, "1-1 of 1", InputMode::Help},
        LoopCase{"QInHelpClosesHelpOnly", alpha_shown, {"?", "q"}, {}, "1-1 of 1", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend&) { EXPECT_FALSE(app.should_quit); }},
        LoopCase{"HelpClosesWithQuestionMarkAndEsc", alpha_shown, {"?", "?", "?", "Esc"}, {}, "1-1 of 1"},
        LoopCase{"OtherKeysKeepHelp", alpha_shown, {"?", "2", "j", "Enter", "r"}, {}, "1-1 of 1", InputMode::Help},
        LoopCase{"RefreshShowsItsBusyTextThenReloads",
                 [](FakeServer& server, TuiApp& app) {
                     // The row is already there, so a mere switch would send nothing; `r` asks
                     // again all the same.
                     alpha_shown(server, app);
                     server.on("GET", "/memories", FakeReply::json(200, kAlphaPage));
                 },
                 {"r"}, {"GET /memories?limit=50&offset=0"}, "1-1 of 1", InputMode::Normal,
                 [](const TuiApp&, const RecordingBackend& backend) {
                     // A refresh has a busy text of its own, different from the "Loading…" of a
                     // switch or a page change.
                     EXPECT_EQ(backend.statuses, Strings{"Refreshing\u2026"});
                 }},
        LoopCase{"SlashEmptiesTheSearchLine",
                 [](FakeServer& server, TuiApp& app) {
                     alpha_shown(server, app);
                     // Left from an earlier search. Opening the line clears it, so typing begins
                     // from nothing instead of adding to the old words.
                     app.search_query = "old";
                 },
                 {"/"}, {}, "1-1 of 1", InputMode::Search,
                 [](const TuiApp& app, const RecordingBackend&) { EXPECT_EQ(app.search_query, ""); }},
        LoopCase{"DownMovesTheSelectionUpToTheLastRow",
                 [](FakeServer&, TuiApp& app) {
                     app.view = TuiView::Memories;
                     app.set_memory_results(memory_rows(3), 3, false);
                     // Moving the selection shows another row in the detail pane, so the scroll
                     // has to go back to the top. Of the four presses two move, 0 to 1 to 2, and
                     // the other two stay on the last of the three rows.
                     app.detail_scroll = 4;
                 },
                 {"j", "Down", "j", "j"}, {}, "1-3 of 3", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend&) {
                     EXPECT_EQ(app.selected_memory, 2u);
                     EXPECT_EQ(app.detail_scroll, 0);
                 }},
        LoopCase{"UpStopsAtTheFirstRowAndResetsTheDetail",
                 [](FakeServer&, TuiApp& app) {
                     app.view = TuiView::Feed;
                     app.set_feed_results({FeedEventRow{}, FeedEventRow{}}, 2);
                     // Of the three presses the first moves from 1 to 0 and the other two find the
                     // first row selected. The index must stop there: it is unsigned and would
                     // wrap to a huge value below zero.
                     app.selected_event = 1;
                     app.detail_scroll = 9;
                 },
                 {"k", "Up", "k"}, {}, "1-2 of 2", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend&) {
                     EXPECT_EQ(app.selected_event, 0u);
                     EXPECT_EQ(app.detail_scroll, 0);
                 }},
        LoopCase{"DocumentViewsScrollWithinTheirBounds",
                 [](FakeServer&, TuiApp& app) {
                     app.view = TuiView::Graph;
                     // One below the largest 16-bit value: the first press reaches 65535 and the
                     // next three have to stay there. A wrap to 0 would throw the reader back to
                     // the top of the document.
                     app.graph_scroll = 65534;
                     app.settings_scroll = 1;
                 },
                 {"j", "Down", "J", "PageDown"}, {}, "Loading\u2026", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend&) { EXPECT_EQ(app.graph_scroll, 65535); }},
        LoopCase{"DocumentViewsScrollUpToZero",
                 [](FakeServer&, TuiApp& app) {
                     app.view = TuiView::WorkingMemory;
                     // Four upward presses against a scroll of 2, so the later ones meet zero and
                     // must stay there.
                     app.wm_scroll = 2;
                     app.detail_scroll = 3;
                 },
                 {"k", "K", "Up", "PageUp"}, {}, "Loading\u2026", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend&) {
                     EXPECT_EQ(app.wm_scroll, 0);
                     // A document view scrolls its own text with `K` and PageUp as well; the
                     // detail scroll belongs to the list views and keeps its 3.
                     EXPECT_EQ(app.detail_scroll, 3);
                 }},
        LoopCase{"TheDetailPaneScrolls",
                 [](FakeServer&, TuiApp& app) { app.detail_scroll = 1; },
                 {"J", "PageDown", "J", "K", "PageUp"}, {}, "Loading\u2026", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend&) { EXPECT_EQ(app.detail_scroll, 2); }},
        LoopCase{"UpOnTheDashboardResetsTheDetail",
                 [](FakeServer&, TuiApp& app) { app.detail_scroll = 7; },
                 {"k"}, {}, "Loading\u2026", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend&) { EXPECT_EQ(app.detail_scroll, 0); }}),
    test_name);

// Paging, threads, and the memory keys of Normal mode.
INSTANTIATE_TEST_SUITE_P(
    Actions, LoopKeys,
    ::testing::Values(
        LoopCase{"NextPage",
                 [](FakeServer& server, TuiApp& app) {
                     app.view = TuiView::Memories;
                     // A full page of 50 out of 120, so there is a next page. The offset grows by
                     // the page size, from 0 to 50.
                     app.set_memory_results(memory_rows(50), 120, false);
                     app.selected_memory = 7;
                     server.on("GET", "/memories", FakeReply::json(200, kAlphaPage));
                 },
                 {"n"}, {"GET /memories?limit=50&offset=50"}, "51-51 of 1", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend& backend) {
                     EXPECT_EQ(app.memories_offset, 50u);
                     // The row selected before, number 7, means nothing on the new page, so the
                     // selection starts again at the first row.
                     EXPECT_EQ(app.selected_memory, 0u);
                     EXPECT_EQ(backend.statuses, Strings{"Loading\u2026"});
                 }},
        LoopCase{"PreviousPageOfThreads",
                 [](FakeServer& server, TuiApp& app) {
                     app.view = TuiView::Threads;
                     // One page back from 120 is 70, not a round multiple of 50: the step is taken
                     // from the offset as it stands. The reply gives no pagination, hence the
                     // total of 0 in "71-71 of 0".
                     app.threads_offset = 120;
                     app.set_thread_results({ThreadRow{}}, 121, false);
                     server.on("GET", "/threads", FakeReply::json(200, Json::parse(R"({"threads":[{"id":"t"}]})")));
                 },
                 {"p"}, {"GET /threads?limit=50&offset=70"}, "71-71 of 0"},
        LoopCase{"FeedPagesAsText",
                 [](FakeServer& server, TuiApp& app) {
                     app.view = TuiView::Feed;
                     // 50 rows shown out of 51 leave one more event, enough for a next page. The
                     // feed's total stands at the top of its reply, unlike the memories' total,
                     // which is inside `pagination`.
                     app.set_feed_results(std::vector<FeedEventRow>(50), 51);
                     server.on("GET", "/agent/feed/events", FakeReply::json(200, Json::parse(R"({"events":[{}],"total":51})")));
                 },
                 {"n"}, {"GET /agent/feed/events?limit=50&offset=50&last_n_days=30"}, "51-51 of 51"},
        LoopCase{"NoPagingOnSearchResultsOrTheFirstPage",
                 [](FakeServer&, TuiApp& app) {
                     app.view = TuiView::Memories;
                     // With an offset of 50 and a total of 200, both `n` and `p` would have a page
                     // to go to; the search flag given to the next call is what holds them back.
                     app.memories_offset = 50;
                     app.set_memory_results(memory_rows(2), 200, true);
                     // Already loaded, so `3` shows these threads without a request. They start at
                     // offset 0, so the `p` that follows has no page before it, though the total
                     // of 5 exceeds the one row shown.
                     app.set_thread_results({ThreadRow{"t"}}, 5, false);
                 },
                 {"n", "p", "3", "p"}, {}, "1-1 of 5", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend&) { EXPECT_EQ(app.memories_offset, 50u); }},
        LoopCase{"EnterOpensTheThreadOnce",
                 [](FakeServer& server, TuiApp& app) {
                     app.view = TuiView::Threads;
                     // The slash in the id must be sent as %2F. Sent raw it would split the path
                     // and ask for something else than this thread.
                     app.set_thread_results({ThreadRow{"t/1", "T", "", "", "", 2}}, 1, false);
                     app.detail_scroll = 3;
                     server.on("GET", "/threads/t%2F1", FakeReply::json(200, Json::parse(R"({"messages":[
                         {"role":"user","content":"hi"}]})")));
                 },
                 {"Enter", "Enter"}, {"GET /threads/t%2F1"}, "Transcript loaded \u00b7 J/K scroll",
                 InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend& backend) {
                     EXPECT_EQ(app.thread_transcript, "[user] hi\n\n");
                     // Remembers whose transcript is shown. The second Enter finds the same id
                     // here and sends nothing, so the request list and the busy texts hold one
                     // entry each.
                     EXPECT_EQ(app.open_thread_id, "t/1");
                     EXPECT_EQ(app.detail_scroll, 0);
                     EXPECT_EQ(backend.statuses, Strings{"Loading thread\u2026"});
                 }},
        LoopCase{"AThreadWithoutAnId",
                 [](FakeServer&, TuiApp& app) {
                     app.view = TuiView::Threads;
                     // An entirely empty id gets this plain message; an id made of blanks goes
                     // further and is refused as an error, as a later case shows.
                     app.set_thread_results({ThreadRow{}}, 1, false);
                 },
                 {"Enter"}, {}, "Thread has no id"},
        LoopCase{"AThreadThatCannotBeFetchedKeepsTheTranscript",
                 [](FakeServer& server, TuiApp& app) {
                     app.view = TuiView::Threads;
                     app.set_thread_results({ThreadRow{"t2"}}, 1, false);
                     app.thread_transcript = "old";
                     // Transcript and id belong together. When the fetch of t2 fails both must
                     // stay, else t1's text would be taken for t2's, and a later Enter on t2 would
                     // not fetch it.
                     app.open_thread_id = "t1";
                     server.on("GET", "/threads/t2", FakeReply::json(404, {{"detail", "no such thread"}}));
                 },
                 {"Enter"}, {"GET /threads/t2"}, "Error: backend returned HTTP 404: no such thread",
                 InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend&) {
                     EXPECT_EQ(app.thread_transcript, "old");
                     EXPECT_EQ(app.open_thread_id, "t1");
                 }},
        LoopCase{"AddOpensAnEmptyEditor",
                 [](FakeServer& server, TuiApp& app) {
                     alpha_shown(server, app);
                     // Texts and focus as an earlier edit could leave them. `a` has to clear all
                     // three, or the new memory would start with another one's text.
                     app.editor_title = "t";
                     app.editor_content = "c";
                     app.editor_focus = EditorFocus::Content;
                 },
                 {"a"}, {}, "1-1 of 1", InputMode::AddMemory,
                 [](const TuiApp& app, const RecordingBackend&) {
                     EXPECT_EQ(app.editor_title, "");
                     EXPECT_EQ(app.editor_content, "");
                     EXPECT_EQ(app.editor_focus, EditorFocus::Title);
                 }},
        LoopCase{"EditFetchesTheMemoryFirst",
                 [](FakeServer& server, TuiApp& app) {
                     alpha_shown(server, app);
                     // The stored memory differs from the row on purpose: the editor must start
                     // from "Alpha v2" and "full", so that a save does not write an outdated row
                     // back over newer text.
                     server.on("GET", "/memories/m1",
                               FakeReply::json(200, Json::parse(R"({"id":"m1","title":"Alpha v2","content":"full"})")));
                 },
                 {"e"}, {"GET /memories/m1"}, "1-1 of 1", InputMode::EditMemory,
                 [](const TuiApp& app, const RecordingBackend& backend) {
                     EXPECT_EQ(app.editor_title, "Alpha v2");
                     EXPECT_EQ(app.editor_content, "full");
                     // This fetch draws no busy frame, unlike a page load or the opening of a
                     // thread.
                     EXPECT_TRUE(backend.statuses.empty());
                 }},
        LoopCase{"EditFallsBackToTheRowSilently",
                 [](FakeServer& server, TuiApp& app) {
                     alpha_shown(server, app);
                     // The error is swallowed here: the status keeps its summary, and the editor
                     // opens on the title and content that the list already holds.
                     server.on("GET", "/memories/m1", FakeReply::json(500, {{"detail", "x"}}));
                 },
                 {"e"}, {"GET /memories/m1"}, "1-1 of 1", InputMode::EditMemory,
                 [](const TuiApp& app, const RecordingBackend&) {
                     EXPECT_EQ(app.editor_title, "Alpha");
                     EXPECT_EQ(app.editor_content, "alpha body");
                 }},
        // An emptied read is no memory: the editor opens on the row's own texts, never on an empty
        // memory that Enter would write back over the stored one.
        LoopCase{"EditOfAnEmptiedReadOpensTheRowAndSavesItsText",
                 [](FakeServer& server, TuiApp& app) {
                     alpha_shown(server, app);
                     server.on("GET", "/memories/m1", FakeReply::empty(200));
                     server.on("PATCH", "/memories/m1", FakeReply::json(200, Json::object()));
                     server.on("GET", "/memories", FakeReply::json(200, kAlphaPage));
                 },
                 {"e", "Enter"},
                 {"GET /memories/m1", R"(PATCH /memories/m1 {"title":"Alpha","content":"alpha body"})",
                  "GET /memories?limit=50&offset=0"},
                 "Saved \u00b7 memory refreshed"},
        LoopCase{"MemoryKeysNeedASelectedRow",
                 [](FakeServer&, TuiApp& app) {
                     app.view = TuiView::Memories;
                     // With no rows there is no selection, and all five keys that act on one must
                     // do nothing. The expected status is the one that setting an empty list
                     // leaves.
                     app.set_memory_results({}, 0, false);
                 },
                 {"e", "d", "c", "y", "Enter"}, {}, "No memories"},
        LoopCase{"DeleteAsksFirst", alpha_shown, {"d"}, {}, "1-1 of 1", InputMode::ConfirmDelete},
        LoopCase{"CopyTheContent", alpha_shown, {"c"}, {}, "Copied \u00b7 memory content", InputMode::Normal,
                 [](const TuiApp&, const RecordingBackend& backend) {
                     EXPECT_EQ(backend.copied, Strings{"alpha body"});
                 }},
        LoopCase{"CopyTheId", alpha_shown, {"y"}, {}, "Copied \u00b7 memory id", InputMode::Normal,
                 [](const TuiApp&, const RecordingBackend& backend) { EXPECT_EQ(backend.copied, Strings{"m1"}); }},
        LoopCase{"ClipboardUnavailable",
                 [](FakeServer&, TuiApp& app) {
                     app.view = TuiView::Memories;
                     // `y` copies the id, and this id is the word that makes the test's clipboard
                     // answer false. The attempt is still recorded, so the row can check both the
                     // text and the failure message.
                     app.set_memory_results({memory("refused", "R")}, 1, false);
                 },
                 {"y"}, {}, "Clipboard unavailable", InputMode::Normal,
                 [](const TuiApp&, const RecordingBackend& backend) { EXPECT_EQ(backend.copied, Strings{"refused"}); }},
        LoopCase{"AllowlistBeforeSettingsLoad", [](FakeServer&, TuiApp& app) { app.view = TuiView::Settings; },
                 {"i"}, {}, "IP allowlist unavailable"},
        LoopCase{"LanBeforeSettingsLoad", [](FakeServer&, TuiApp& app) { app.view = TuiView::Settings; },
                 {"l"}, {}, "LAN settings unavailable", InputMode::Normal,
                 [](const TuiApp&, const RecordingBackend& backend) { EXPECT_TRUE(backend.statuses.empty()); }},
        LoopCase{"AllowlistUnavailableWhenItsReadFailed",
                 [](FakeServer&, TuiApp& app) { settings_shown(app, std::nullopt); },
                 {"i"}, {}, "IP allowlist unavailable"},
        LoopCase{"LanUnavailableWhenItsReadFailed",
                 [](FakeServer&, TuiApp& app) { settings_shown(app, std::nullopt); },
                 {"l"}, {}, "LAN settings unavailable"},
        LoopCase{"LanToggle",
                 [](FakeServer& server, TuiApp& app) {
                     settings_shown(app, AccessSettings{{"1.1.1.1"}, false});
                     // An error left from before; a save that the server took has to clear it, or
                     // the view would go on showing it beside good values.
                     app.settings->access_error = "stale";
                     server.on("POST", "/settings/cli-access",
                               FakeReply::json(200, Json::parse(R"({"settings":{"ipAllowlist":["2.2.2.2"],
                                                                    "bindBackendAllInterfaces":true}})")));
                 },
                 {"l"}, {R"(POST /settings/cli-access {"bindBackendAllInterfaces":true})"},
                 "Saved. Restart tolv serve/service to apply.", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend& backend) {
                     EXPECT_EQ(app.settings->access, (AccessSettings{{"2.2.2.2"}, true}));
                     EXPECT_EQ(app.settings->access_error, std::nullopt);
                     EXPECT_EQ(backend.statuses, Strings{"Updating LAN access\u2026"});
                 }},
        LoopCase{"LanToggleRefused",
                 [](FakeServer& server, TuiApp& app) {
                     // The switch is on here, so the key sends false; the row before covers the
                     // other direction. After the 403 the value shown is still true, since the
                     // change is not kept before the server has agreed.
                     settings_shown(app, AccessSettings{{}, true});
                     server.on("POST", "/settings/cli-access", FakeReply::json(403, {{"detail", "local only"}}));
                 },
                 {"l"}, {R"(POST /settings/cli-access {"bindBackendAllInterfaces":false})"},
                 "Error: backend returned HTTP 403: local only", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend&) {
                     EXPECT_EQ(app.settings->access, (AccessSettings{{}, true}));
                 }}),
    test_name);

// The text modes: the search line, the memory editor, the allow-list line, and the delete question.
INSTANTIATE_TEST_SUITE_P(
    TextModes, LoopKeys,
    ::testing::Values(
        LoopCase{"SearchMemories",
                 [](FakeServer& server, TuiApp& app) {
                     app.view = TuiView::Memories;
                     // Three rows of a plain page, replaced by the search result. The status then
                     // counts results, "1 results", instead of giving a range.
                     app.set_memory_results(memory_rows(3), 90, false);
                     app.memories_offset = 50;
                     server.on("GET", "/memories/search", FakeReply::json(200, kAlphaPage));
                 },
                 {"/", "q", "Backspace", "Backspace", " é q ", "Enter"},
                 {"GET /memories/search?q=%C3%A9+q&mode=deep&limit=50"}, "1 results", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend& backend) {
                     // The line is kept as typed, blanks included, while the request carries it
                     // trimmed: " é q " is sent as `%C3%A9+q`. The second Backspace before it met
                     // an empty line and did no harm.
                     EXPECT_EQ(app.search_query, " é q ");
                     // Marks the list as a search result; the paging keys look at this, as the
                     // case about paging on search results shows.
                     EXPECT_TRUE(app.memories_searching);
                     // `q` is typed twice in this script. In the search line it is a letter, not
                     // the key that quits.
                     EXPECT_FALSE(app.should_quit);
                     EXPECT_EQ(backend.statuses, Strings{"Searching\u2026"});
                 }},
        LoopCase{"SearchThreads",
                 [](FakeServer& server, TuiApp& app) {
                     app.view = TuiView::Threads;
                     // The thread search names its parameter `query` and sends no mode, whereas
                     // the memory search uses `q` with `mode=deep`.
                     server.on("GET", "/threads/search", FakeReply::json(200, Json::parse(R"({"threads":[{"id":"t"}]})")));
                 },
                 {"/", "x", "Enter"}, {"GET /threads/search?query=x&limit=50"}, "1 results"},
        LoopCase{"SearchTheGraph",
                 [](FakeServer& server, TuiApp& app) {
                     app.view = TuiView::Graph;
                     // Only nodes are in the reply; the relationships and communities missing from
                     // it are counted as 0 in the status.
                     server.on("GET", "/graph/search", FakeReply::json(200, Json::parse(R"({"nodes":[{"id":"n"}]})")));
                 },
                 {"/", "x", "Enter"}, {"GET /graph/search?query=x&limit=30&depth=2"},
                 "1 entities \u00b7 0 relationships \u00b7 0 communities", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend&) { EXPECT_TRUE(app.graph_searching); }},
        LoopCase{"AFailedSearchKeepsTheList",
                 [](FakeServer& server, TuiApp& app) {
                     alpha_shown(server, app);
                     // The list must survive a failed search: the error goes to the status, and
                     // the rows from before stay usable.
                     server.on("GET", "/memories/search", FakeReply::json(500, {{"detail", "index down"}}));
                 },
                 {"/", "x", "Enter"}, {"GET /memories/search?q=x&mode=deep&limit=50"},
                 "Error: backend returned HTTP 500: index down", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend&) { EXPECT_EQ(app.memories.at(0).title, "Alpha"); }},
        LoopCase{"ABlankSearchReloadsTheView",
                 [](FakeServer& server, TuiApp& app) {
                     app.view = TuiView::Memories;
                     // A blank search means no search: the page at this offset is loaded again and
                     // not the first one, hence "101-101 of 1".
                     app.memories_offset = 100;
                     server.on("GET", "/memories", FakeReply::json(200, kAlphaPage));
                 },
                 {"/", "  ", "Enter"}, {"GET /memories?limit=50&offset=100"}, "101-101 of 1", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend& backend) {
                     EXPECT_EQ(app.search_query, "  ");
                     // This reload shows no busy text, unlike a real search.
                     EXPECT_TRUE(backend.statuses.empty());
                 }},
        LoopCase{"EscInTheSearchLineGoesBackToTheFirstPage",
                 [](FakeServer& server, TuiApp& app) {
                     app.view = TuiView::Memories;
                     // Esc gives up the search and also the page: the offset goes from 100 to 0
                     // before the reload. An Enter on a blank line would have kept it.
                     app.memories_offset = 100;
                     server.on("GET", "/memories", FakeReply::json(200, kAlphaPage));
                 },
                 {"/", "abc", "Esc"}, {"GET /memories?limit=50&offset=0"}, "1-1 of 1", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend&) {
                     EXPECT_EQ(app.search_query, "");
                     EXPECT_EQ(app.memories_offset, 0u);
                 }},
        LoopCase{"EditThenEnterInTheTitleSaves",
                 [](FakeServer& server, TuiApp& app) {
                     alpha_shown(server, app);
                     // Typing adds at the end of the text read: "Alpha" and "q!" give "Alphaq!",
                     // and `q` does not quit. In an edit, Enter in the title saves at once; the
                     // list is then read again so that it shows the stored title.
                     server.on("GET", "/memories/m1", FakeReply::json(200, Json::parse(R"({"id":"m1","title":"Alpha","content":"body"})")));
                     server.on("PATCH", "/memories/m1", FakeReply::json(200, Json::object()));
                     server.on("GET", "/memories", FakeReply::json(200, kAlphaPage));
                 },
                 {"e", "q!", "Enter"},
                 {"GET /memories/m1", R"(PATCH /memories/m1 {"title":"Alphaq!","content":"body"})",
                  "GET /memories?limit=50&offset=0"},
                 "Saved \u00b7 memory refreshed", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend& backend) {
                     EXPECT_FALSE(app.should_quit);
                     EXPECT_EQ(backend.statuses, Strings{"Saving\u2026"});
                 }},
        LoopCase{"EditTheContentThenCtrlS",
                 [](FakeServer& server, TuiApp& app) {
                     alpha_shown(server, app);
                     // Tab goes to the content, Backspace turns "body" into "bod", Enter adds a
                     // line break there instead of saving, and `x` follows. Two more Tabs end on
                     // the content again, and Ctrl+s saves from there, which gives "bod\nx".
                     server.on("GET", "/memories/m1", FakeReply::json(200, Json::parse(R"({"id":"m1","title":"Alpha","content":"body"})")));
                     server.on("PATCH", "/memories/m1", FakeReply::json(200, Json::object()));
                     server.on("GET", "/memories", FakeReply::json(200, kAlphaPage));
                 },
                 {"e", "Tab", "Backspace", "Enter", "x", "Tab", "Tab", "Ctrl+s"},
                 {"GET /memories/m1", R"(PATCH /memories/m1 {"title":"Alpha","content":"bod\nx"})",
                  "GET /memories?limit=50&offset=0"},
                 "Saved \u00b7 memory refreshed"},
        // A save needs nothing of its reply: the server's 204 is a save.
        LoopCase{"A204SaveIsASave",
                 [](FakeServer& server, TuiApp& app) {
                     alpha_shown(server, app);
                     // This reply names no id. That is accepted as the memory asked for; only a
                     // different id would make the editor fall back to the row.
                     server.on("GET", "/memories/m1", FakeReply::json(200, {{"title", "Alpha"}, {"content", "body"}}));
                     server.on("PATCH", "/memories/m1", FakeReply::empty(204));
                     server.on("GET", "/memories", FakeReply::json(200, kAlphaPage));
                 },
                 {"e", "Ctrl+s"},
                 {"GET /memories/m1", R"(PATCH /memories/m1 {"title":"Alpha","content":"body"})",
                  "GET /memories?limit=50&offset=0"},
                 "Saved \u00b7 memory refreshed"},
        LoopCase{"ABlankLanToggleReplyIsASave",
                 [](FakeServer& server, TuiApp& app) {
                     settings_shown(app, AccessSettings{{}, false});
                     // With no settings in the reply the save still counts, because the status
                     // code alone decides it.
                     server.on("POST", "/settings/cli-access", FakeReply::empty(200));
                 },
                 {"l"}, {R"(POST /settings/cli-access {"bindBackendAllInterfaces":true})"},
                 "Saved. Restart tolv serve/service to apply."},
        LoopCase{"EscLeavesTheEditorWithItsTexts",
                 [](FakeServer& server, TuiApp& app) {
                     alpha_shown(server, app);
                     // Opened directly, so no fetch stands in the request list. The focus starts
                     // on the title; after one Tab the é lands in the content.
                     app.open_memory_editor("T", "C");
                 },
                 {"Tab", "é", "Esc"}, {}, "1-1 of 1", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend&) {
                     EXPECT_EQ(app.editor_title, "T");
                     EXPECT_EQ(app.editor_content, "Cé");
                 }},
        LoopCase{"AddNeedsContent",
                 [](FakeServer& server, TuiApp& app) { alpha_shown(server, app); },
                 {"a", "Title", "Enter", " \t", "Enter", "Ctrl+s"}, {}, "Content is required", InputMode::AddMemory,
                 [](const TuiApp& app, const RecordingBackend& backend) {
                     // When adding, Enter in the title moves on to the content, where the next
                     // Enter is a line break. Blank, tab and line break alone do not count as
                     // content, so nothing is sent and the editor stays open with what was typed.
                     EXPECT_EQ(app.editor_content, " \t\n");
                     EXPECT_EQ(app.editor_focus, EditorFocus::Content);
                     EXPECT_TRUE(backend.statuses.empty());
                 }},
        LoopCase{"AddCreatesThenShowsTheFirstPage",
                 [](FakeServer& server, TuiApp& app) {
                     alpha_shown(server, app);
                     // A later page and a running search, both of which would hide the new memory.
                     // After a create the list goes back to the unfiltered first page.
                     app.memories_offset = 50;
                     app.memories_searching = true;
                     server.on("POST", "/memories", FakeReply::json(201, Json::parse(R"({"id":"m2"})")));
                     server.on("GET", "/memories", FakeReply::json(200, kAlphaPage));
                 },
                 {"a", " New ", "Enter", " note ", "Ctrl+s"},
                 {R"(POST /memories {"content":"note","source":"tui","importance":0.5,"title":"New"})",
                  "GET /memories?limit=50&offset=0"},
                 "Created \u00b7 memory entered the graph", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend& backend) {
                     EXPECT_FALSE(app.memories_searching);
                     // The request carries "New" and "note" without their outer blanks, while the
                     // editor's own text stays as typed.
                     EXPECT_EQ(app.editor_title, " New ");
                     EXPECT_EQ(backend.statuses, Strings{"Creating\u2026"});
                 }},
        // A create needs nothing of its reply: the server's 204 is a create.
        LoopCase{"A204CreateIsACreate",
                 [](FakeServer& server, TuiApp& app) {
                     alpha_shown(server, app);
                     // The title was left empty here, and the body sent has no `title` member at
                     // all, unlike a save of an edit, which sends an empty one.
                     server.on("POST", "/memories", FakeReply::empty(204));
                     server.on("GET", "/memories", FakeReply::json(200, kAlphaPage));
                 },
                 {"a", "Tab", "n", "Ctrl+s"},
                 {R"(POST /memories {"content":"n","source":"tui","importance":0.5})", "GET /memories?limit=50&offset=0"},
                 "Created \u00b7 memory entered the graph"},
        LoopCase{"AFailedCreateKeepsTheTexts",
                 [](FakeServer& server, TuiApp& app) {
                     alpha_shown(server, app);
                     // The editor closes on the error, but the typed text stays in the app's
                     // fields, as the check confirms.
                     server.on("POST", "/memories", FakeReply::json(422, {{"detail", "too long"}}));
                 },
                 {"a", "Tab", "n", "Ctrl+s"},
                 {R"(POST /memories {"content":"n","source":"tui","importance":0.5})"},
                 "Error: backend returned HTTP 422: too long", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend&) { EXPECT_EQ(app.editor_content, "n"); }},
        LoopCase{"AllowlistSave",
                 [](FakeServer& server, TuiApp& app) {
                     settings_shown(app, AccessSettings{{"1.1.1.1"}, false});
                     server.on("POST", "/settings/cli-access",
                               FakeReply::json(200, Json::parse(R"({"ipAllowlist":["1.1.1.1","10.0.0.2"]})")));
                 },
                 {"i", ", q,  , 10.0.0.2,", "Enter"},
                 {R"(POST /settings/cli-access {"ipAllowlist":["1.1.1.1","q","10.0.0.2"]})"},
                 "Saved. Restart tolv serve/service to apply.", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend& backend) {
                     // The list is the server's answer, not what was sent: "q" is missing from the
                     // reply and so from the view. The reply says nothing about the LAN switch,
                     // which therefore keeps its false.
                     EXPECT_EQ(app.settings->access, (AccessSettings{{"1.1.1.1", "10.0.0.2"}, false}));
                     EXPECT_EQ(backend.statuses, Strings{"Saving allowlist\u2026"});
                 }},
        LoopCase{"AnEmptyAllowlistIsAnEmptyArray",
                 [](FakeServer& server, TuiApp& app) {
                     // Seven characters against eight presses of Backspace, so the last one meets
                     // an empty line. The result has to be sent as an empty array, not as a list
                     // holding one empty address and not as no request.
                     settings_shown(app, AccessSettings{{"1.1.1.1"}, false});
                     server.on("POST", "/settings/cli-access", FakeReply::json(200, Json::object()));
                 },
                 {"i", "Backspace", "Backspace", "Backspace", "Backspace", "Backspace", "Backspace", "Backspace",
                  "Backspace", "Enter"},
                 {R"(POST /settings/cli-access {"ipAllowlist":[]})"}, "Saved. Restart tolv serve/service to apply."},
        LoopCase{"EscLeavesTheAllowlistUnsent",
                 [](FakeServer&, TuiApp& app) { settings_shown(app, AccessSettings{{"a", "b"}, false}); },
                 {"i", "x", "Esc"}, {}, "Ready", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend&) { EXPECT_EQ(app.allowlist_input, "a, bx"); }},
        LoopCase{"OnlyYDeletes",
                 [](FakeServer& server, TuiApp& app) {
                     // The question stays open through `x`, `q` and Enter; none of them deletes,
                     // quits or cancels. Only the final `y` sends the request, so a key pressed by
                     // habit cannot remove a memory.
                     alpha_shown(server, app);
                     server.on("DELETE", "/memories/m1", FakeReply::json(200, Json::object()));
                     // Asked for after the deletion; the empty reply is what empties the view, and
                     // "Deleted" replaces the usual "No memories" as the status.
                     server.on("GET", "/memories", FakeReply::json(200, Json::parse(R"({"memories":[]})")));
                 },
                 {"d", "x", "q", "Enter", "y"}, {"DELETE /memories/m1", "GET /memories?limit=50&offset=0"},
                 "Deleted \u00b7 list refreshed", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend& backend) {
                     EXPECT_TRUE(app.memories.empty());
                     EXPECT_FALSE(app.should_quit);
                     EXPECT_EQ(backend.statuses, Strings{"Deleting\u2026"});
                 }},
        LoopCase{"NoAndEscKeepTheMemory", alpha_shown, {"d", "n", "d", "Esc"}, {}, "1-1 of 1"},
        LoopCase{"AFailedDeleteKeepsTheList",
                 [](FakeServer& server, TuiApp& app) {
                     alpha_shown(server, app);
                     // Even a 404, where the memory is gone on the server, leaves the row in the
                     // list, because the list is read again only after a deletion that succeeded.
                     server.on("DELETE", "/memories/m1", FakeReply::json(404, {{"detail", "gone"}}));
                 },
                 {"d", "y"}, {"DELETE /memories/m1"}, "Error: backend returned HTTP 404: gone", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend&) { EXPECT_EQ(app.memories.size(), 1u); }},
        // A row without an id would put the whole collection in the path ("DELETE /memories/"): the
        // id is refused before anything is sent, and the fetch before editing falls back to the row.
        LoopCase{"ABlankMemoryIdIsNeverDeleted",
                 [](FakeServer&, TuiApp& app) {
                     app.view = TuiView::Memories;
                     app.set_memory_results({memory("", "No id")}, 1, false);
                 },
                 {"d", "y"}, {}, "Error: No memory ID provided", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend& backend) {
                     EXPECT_EQ(app.memories.size(), 1u);
                     // The busy frame is drawn before the id is refused, so it is recorded
                     // although no request follows.
                     EXPECT_EQ(backend.statuses, Strings{"Deleting\u2026"});
                 }},
        LoopCase{"ABlankMemoryIdIsNeverFetchedOrSaved",
                 [](FakeServer&, TuiApp& app) {
                     app.view = TuiView::Memories;
                     // A blank id, not an empty one, has to be refused as well. `e` opens the
                     // editor on the row without any message, and the error appears when Enter
                     // tries to save.
                     app.set_memory_results({memory(" ", "No id", "body")}, 1, false);
                 },
                 {"e", "!", "Enter"}, {}, "Error: No memory ID provided", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend& backend) {
                     // The typed text outlives the refused save.
                     EXPECT_EQ(app.editor_title, "No id!");
                     EXPECT_EQ(app.editor_content, "body");
                     EXPECT_EQ(backend.statuses, Strings{"Saving\u2026"});
                 }},
        LoopCase{"ABlankThreadIdIsNeverFetched",
                 [](FakeServer&, TuiApp& app) {
                     app.view = TuiView::Threads;
                     // Blanks get past the check for an empty id and are refused before a request
                     // is built, with a message that differs from "Thread has no id".
                     app.set_thread_results({ThreadRow{" \t"}}, 1, false);
                 },
                 {"Enter"}, {}, "Error: No thread ID provided", InputMode::Normal,
                 [](const TuiApp& app, const RecordingBackend&) { EXPECT_EQ(app.open_thread_id, ""); }}),
    test_name);

// Replies to a read that an edit starts from, as an honest server, a box answering for it and a server
// a release away send them.
struct ReadReply {
    // `what` only labels a failure, while `body` is sent as it stands with status 200. So the
    // tests can use replies that are valid JSON but hold something else than expected.
    const char* what;
    const char* body;
};

// The loop on the fake server, driven by key presses.
class LoopOn {
public:
    // The clipboard always accepts here, since these tests look at requests and state and not at
    // copying. As in the table tests the loop is not started, so no opening reads are sent.
    explicit LoopOn(FakeServer& server)
        : m_server(server),
          m_loop(build_tui_client(TuiConfig{server.base_url(), {}, {}, {}}, server.transport()), "label", m_backend,
                 [](std::string_view) { return true; }) {}

    // What the loop has sent after the keys, as `sent` writes it.
    Strings press(const Strings& keys) {
        // The loop keeps its state between calls, so a test can press some keys, look at the app,
        // and go on from there. The returned list covers the server's whole life, not this call
        // alone.
        for (const KeyEvent& key : keys_of(keys)) {
            m_loop.handle_key(key);
        }
        return sent(m_server);
    }
    // Gives a mutable reference into the loop: tests set up state through it before pressing keys
    // and read the outcome through it afterwards.
    TuiApp& app() { return m_loop.app(); }
    // The text of the last frame drawn, row after row.
    std::string shown() {
        // Draws the present state afresh and does not read the backend's record, as `handle_key`
        // on its own draws only busy frames. The text therefore also shows what the last key
        // changed.
        Buffer frame(Rect{0, 0, 120, 40});
        draw_frame(frame, m_loop.app());
        std::string text;
        for (std::uint16_t y = 0; y < 40; ++y) {
            text += frame.row_text(y) + "\n";
        }
        return text;
    }

private:
    FakeServer& m_server;
    // Declared before `m_loop`, which is constructed with it: members are initialised in the order
    // of declaration and destroyed in reverse, so the backend exists for the loop's whole life.
    RecordingBackend m_backend;
    EventLoop m_loop;
};

// `e` opens the editor on the memory only when the read holds its content as a string (a title that is
// missing, null or empty opens as an empty title) and names no other memory; on any other reply it
// opens on the row's own texts, as after a failed read: Enter never sends a title or a text that the
// server did not give ("Untitled", an empty text, another memory's).
TEST(LoopEditsOnlyWhatWasRead, TheMemoryEditor) {
    // What a save sends when the editor opened on the row: the texts that `alpha_shown` puts in
    // the list, unchanged.
    const std::string row_body = R"({"title":"Alpha","content":"alpha body"})";
    // Each reply is paired with the body that Enter must send after it. The first four hold a
    // string content and this memory's id, so their texts win, and a title that is null, missing
    // or empty is sent as "". The other six must all end in the row's texts, including the one
    // that is a complete memory with another id.
    const std::pair<ReadReply, std::string> cases[] = {
        {{"the honest item", R"({"id":"m1","title":"Alpha v2","content":"full body"})"},
         R"({"title":"Alpha v2","content":"full body"})"},
        {{"an honest item with an empty title", R"({"id":"m1","title":"","content":"full body"})"},
         R"({"title":"","content":"full body"})"},
        {{"an honest item whose title is null", R"({"id":"m1","title":null,"content":"full body"})"},
         R"({"title":"","content":"full body"})"},
        {{"an honest item without a title", R"({"id":"m1","content":"full body"})"},
         R"({"title":"","content":"full body"})"},
        {{"an empty object", "{}"}, row_body},
        {{"an error object sent with 200", R"({"error":"x","message":"y"})"}, row_body},
        {{"a wrapper", R"({"memory":{"id":"m1","title":"Wrapped","content":"wrapped"}})"}, row_body},
        {{"an item without content", R"({"id":"m1","title":"Alpha v2"})"}, row_body},
        {{"a content that is no text", R"({"id":"m1","title":"Alpha v2","content":null})"}, row_body},
        {{"another memory", R"({"id":"m2","title":"Beta","content":"beta body"})"}, row_body},
    };
    for (const auto& [reply, body] : cases) {
        FakeServer server;
        // Sent as raw text so that the body reaches the client exactly as written in the table.
        server.on("GET", "/memories/m1", FakeReply::text(200, reply.body, "application/json"));
        server.on("PATCH", "/memories/m1", FakeReply::json(200, {{"id", "m1"}}));
        server.on("GET", "/memories", FakeReply::json(200, kAlphaPage));
        LoopOn loop(server);
        alpha_shown(server, loop.app());
        // The same three requests are expected for each reply: the read, the save and the reload.
        // Only the body of the save tells which texts the editor had opened on.
        EXPECT_EQ(loop.press({"e", "Enter"}),
                  (Strings{"GET /memories/m1", "PATCH /memories/m1 " + body, "GET /memories?limit=50&offset=0"}))
            << reply.what;
        EXPECT_EQ(loop.app().status, "Saved \u00b7 memory refreshed") << reply.what;
    }
}

// A memory whose title is null, missing or empty is listed as "Untitled", but nobody typed that: the
// editor opens with an empty title whether its read gave the memory, failed, or named another memory
// (the row's own texts then), and Enter sends the empty title or the one typed, never "Untitled" and
// never another memory's text.
TEST(LoopEditsOnlyWhatWasRead, AnUntitledMemoryIsSavedWithTheTitleTyped) {
    // Fragments to be placed between the id and the content of a JSON object. Each brings its own
    // trailing comma, so the empty one, for a missing title, still leaves valid JSON.
    const char* titles[] = {R"("title":null,)", "", R"("title":"",)"};
    // `reply` is a function because the body depends on the title fragment of the round; `content`
    // is the text expected in the editor, from the read or from the row.
    struct Read {
        const char* what;
        std::function<FakeReply(const std::string& title)> reply;
        const char* content;  // what the editor opens on
    };
    // The contents differ, "full body" in the read and "alpha body" in the list, so the editor's
    // text shows which of the two it was opened on.
    const Read reads[] = {
        {"the memory",
         [](const std::string& title) {
             return FakeReply::text(200, R"({"id":"m1",)" + title + R"("content":"full body"})", "application/json");
         },
         "full body"},
        {"a failed read",
         [](const std::string&) {
             return FakeReply::json(500, {{"detail", "x"}});
         },
         "alpha body"},
        {"another memory",
         [](const std::string&) {
             return FakeReply::json(200, Json::parse(R"({"id":"m2","title":"Beta","content":"beta body"})"));
         },
         "alpha body"},
    };
    for (const std::string title : titles) {
        for (const Read& read : reads) {
            for (const std::string typed : {"", "Typed"}) {
                // Three titles, three reads and two typed texts give 18 rounds through the same
                // lines; the trace names the round in which a check failed.
                SCOPED_TRACE(testing::Message() << "title " << title << " read " << read.what << " typed " << typed);
                FakeServer server;
                const Json page = Json::parse(R"({"memories":[{"id":"m1",)" + title +
                                              R"("content":"alpha body"}],"pagination":{"total":1}})");
                server.on("GET", "/memories", FakeReply::json(200, page));
                server.on("GET", "/memories/m1", read.reply(title));
                server.on("PATCH", "/memories/m1", FakeReply::empty(204));
                LoopOn loop(server);
                // The list is loaded through the server instead of being set by hand, because the
                // replacement of a missing title by "Untitled" happens while the reply is read.
                EXPECT_EQ(loop.press({"2"}), Strings{"GET /memories?limit=50&offset=0"});
                EXPECT_EQ(loop.app().memories.at(0).title, "Untitled");
                // The word must also reach the screen: the list shows it, and the next check makes
                // sure that the editor does not take it over.
                EXPECT_NE(loop.shown().find("Untitled"), std::string::npos) << loop.shown();

                loop.press({"e"});
                EXPECT_EQ(loop.app().editor_title, "");
                EXPECT_EQ(loop.app().editor_content, read.content);
                Strings keys = {"Enter"};
                // A typed title goes in front of Enter. Since the editor opened empty, "Typed" has
                // to arrive as exactly that, with nothing before it.
                if (!typed.empty()) {
                    keys.insert(keys.begin(), typed);
                }
                // Compared as text after `dump`, so the order of the members, title before
                // content, is part of what is checked.
                const Json body = {{"title", typed}, {"content", read.content}};
                EXPECT_EQ(loop.press(keys),
                          (Strings{"GET /memories?limit=50&offset=0", "GET /memories/m1",
                                   "PATCH /memories/m1 " + body.dump(), "GET /memories?limit=50&offset=0"}));
                EXPECT_EQ(loop.app().status, "Saved \u00b7 memory refreshed");
            }
        }
    }
}

// The Settings view's reads, the access settings answered with `body`.
void settings_server(FakeServer& server, const std::string& body) {
    // The other three reads are given empty objects, so that whatever the view offers or refuses
    // can only come from the access settings.
    for (const char* path : {"/remote-llm/config", "/models/status", "/api/remote-access/status"}) {
        server.on("GET", path, FakeReply::json(200, Json::object()));
    }
    // Given as text, because the callers also want replies whose members have the wrong type.
    server.on("GET", "/settings/cli-access", FakeReply::text(200, body, "application/json"));
}

// The exact list that opening the view produces. Comparing against it after more keys is how the
// tests below show that those keys sent nothing.
const Strings kSettingsReads = {"GET /remote-llm/config", "GET /models/status", "GET /api/remote-access/status",
                                "GET /settings/cli-access"};

// The Settings view's LAN switch (`l`) and allow-list (`i`) are offered only from a read that held
// them; a reply holding neither says that they could not be read, and nothing is sent.
TEST(LoopEditsOnlyWhatWasRead, TheAllowListAndTheLanSwitch) {
    // The same two settings, once at the top of the reply and once under "settings"; both places
    // are understood.
    const ReadReply honest[] = {
        {"the honest settings", R"({"ipAllowlist":["1.1.1.1","10.0.0.2"],"bindBackendAllInterfaces":false})"},
        {"the settings under \"settings\"",
         R"({"settings":{"ipAllowlist":["1.1.1.1","10.0.0.2"],"bindBackendAllInterfaces":false}})"},
    };
    const ReadReply others[] = {
        {"an empty object", "{}"},
        {"an error object sent with 200", R"({"error":"x","message":"y"})"},
        {"a wrapper", R"({"access":{"ipAllowlist":["1.1.1.1"],"bindBackendAllInterfaces":false}})"},
        {"neither of another type", R"({"ipAllowlist":"1.1.1.1","bindBackendAllInterfaces":"false"})"},
    };
    for (const ReadReply& reply : honest) {
        FakeServer server;
        settings_server(server, reply.body);
        // One reply for each of the two saves. Both repeat the original settings, so after the
        // allow-list save the switch still reads false and `l` sends true.
        server.on("POST", "/settings/cli-access", FakeReply::json(200, Json::parse(reply.body)));
        server.on("POST", "/settings/cli-access", FakeReply::json(200, Json::parse(reply.body)));
        Strings expected = kSettingsReads;
        expected.push_back(R"(POST /settings/cli-access {"ipAllowlist":["1.1.1.1","10.0.0.2","3.3.3.3"]})");
        expected.push_back(R"(POST /settings/cli-access {"bindBackendAllInterfaces":true})");
        LoopOn loop(server);
        EXPECT_EQ(loop.press({"5", "i", ", 3.3.3.3", "Enter", "l"}), expected) << reply.what;
    }
    for (const ReadReply& reply : others) {
        FakeServer server;
        settings_server(server, reply.body);
        LoopOn loop(server);
        // `i` has to stay in Normal mode here. Had the editor opened, the Enter after it would
        // have sent an empty list, and the request list would be longer than the four reads.
        EXPECT_EQ(loop.press({"5", "i", "Enter"}), kSettingsReads) << reply.what;
        const TuiApp& app = loop.app();
        EXPECT_EQ(app.status, "IP allowlist unavailable") << reply.what;
        EXPECT_EQ(app.mode, InputMode::Normal) << reply.what;
        // No value is stored for what was not read; an empty list in this place would look like a
        // setting the server had given.
        EXPECT_EQ(app.settings->access, std::nullopt) << reply.what;
        EXPECT_EQ(app.settings->access_error,
                  "could not read them: the reply lacks ipAllowlist or bindBackendAllInterfaces")
            << reply.what;
        const std::string shown = loop.shown();
        EXPECT_NE(shown.find("LAN settings"), std::string::npos) << shown;
        EXPECT_NE(shown.find("could not read them"), std::string::npos) << shown;
        // Settings that could not be read must not be drawn as an allow-list that lets everybody
        // in.
        EXPECT_EQ(shown.find("all devices allowed"), std::string::npos) << shown;
        EXPECT_EQ(loop.press({"l"}), kSettingsReads) << reply.what;
        EXPECT_EQ(app.status, "LAN settings unavailable") << reply.what;
    }
}

// A save's reply that does not hold the settings leaves those shown as they were: the next `i` starts
// from what the server last said, never from an empty list, and `l` from the switch as it was.
TEST(LoopEditsOnlyWhatWasRead, ASaveReplyWithoutTheSettingsLeavesThemShown) {
    // Successful replies that do not hold the settings in a usable form. The wrapper is the
    // hardest one: it has an empty list and a true switch, but under "access", which is not a
    // place they are read from.
    const ReadReply replies[] = {
        {"an empty object", "{}"},
        {"an error object sent with 200", R"({"error":"x","message":"y"})"},
        {"a wrapper", R"({"access":{"ipAllowlist":[],"bindBackendAllInterfaces":true}})"},
        {"members that are neither list nor boolean", R"({"ipAllowlist":null,"bindBackendAllInterfaces":1})"},
    };
    for (const ReadReply& reply : replies) {
        FakeServer server;
        server.on("POST", "/settings/cli-access", FakeReply::text(200, reply.body, "application/json"));
        server.on("POST", "/settings/cli-access", FakeReply::text(200, reply.body, "application/json"));
        LoopOn loop(server);
        // Placed directly, so the two saves are the only requests.
        settings_shown(loop.app(), AccessSettings{{"1.1.1.1", "10.0.0.2"}, false});
        // Two rounds of opening and saving without typing. The second request shows what the first
        // reply did to the list: had it been emptied, the second save would send an empty array.
        EXPECT_EQ(loop.press({"i", "Enter", "i", "Enter"}),
                  (Strings{R"(POST /settings/cli-access {"ipAllowlist":["1.1.1.1","10.0.0.2"]})",
                           R"(POST /settings/cli-access {"ipAllowlist":["1.1.1.1","10.0.0.2"]})"}))
            << reply.what;
        // The wrapper's true and the last reply's 1 must both leave the switch at false.
        EXPECT_EQ(loop.app().settings->access, (AccessSettings{{"1.1.1.1", "10.0.0.2"}, false})) << reply.what;
        EXPECT_EQ(loop.app().status, "Saved. Restart tolv serve/service to apply.") << reply.what;
    }
}

// A read holding one of the two settings offers that one's editor: the other is shown as unread, its
// key says it is unavailable, and nothing is sent for it. A save whose reply holds the missing one
// offers it from then on.
TEST(LoopEditsOnlyWhatWasRead, ASettingTheReadLackedIsTheOnlyOneUnavailable) {
    struct Partial {
        const char* what;
        const char* body;
        // Tells which half is usable and so decides, all through the test, which key is expected
        // to work and which to be refused.
        bool allowlist_read;  // else the LAN switch was
    };
    const Partial partials[] = {
        {"no LAN switch", R"({"ipAllowlist":["1.1.1.1"]})", true},
        {"a switch that is no boolean", R"({"ipAllowlist":["1.1.1.1"],"bindBackendAllInterfaces":"false"})", true},
        {"no allow-list", R"({"bindBackendAllInterfaces":true})", false},
        {"an allow-list that is no list", R"({"ipAllowlist":"1.1.1.1","bindBackendAllInterfaces":true})", false},
    };
    for (const Partial& read : partials) {
        SCOPED_TRACE(read.what);
        FakeServer server;
        settings_server(server, read.body);
        // The save answers with both settings as the server now holds them.
        server.on("POST", "/settings/cli-access",
                  FakeReply::json(200, read.allowlist_read ? Json::parse(R"({"ipAllowlist":["1.1.1.1","2.2.2.2"],
                                                             "bindBackendAllInterfaces":false})")
                                                           : Json::parse(R"({"ipAllowlist":["3.3.3.3"],
                                                             "bindBackendAllInterfaces":false})")));
        LoopOn loop(server);
        const TuiApp& app = loop.app();
        // The key of the setting that is missing; pressed first, it must be refused with its own
        // message before the other one is tried.
        const std::string lacked = read.allowlist_read ? "l" : "i";
        EXPECT_EQ(loop.press({"5", lacked}), kSettingsReads);
        EXPECT_EQ(app.status, read.allowlist_read ? "LAN settings unavailable" : "IP allowlist unavailable");
        EXPECT_EQ(app.mode, InputMode::Normal);
        std::string shown = loop.shown();
        // With the blanks around it this is the label of the line that stands for both settings
        // when neither could be read. With one of them known, each gets its own line instead.
        EXPECT_EQ(shown.find("  LAN settings      "), std::string::npos) << shown;
        if (read.allowlist_read) {
            EXPECT_NE(shown.find("Same-Wi-Fi        could not read it: the reply lacks bindBackendAllInterfaces"),
                      std::string::npos)
                << shown;
            EXPECT_NE(shown.find("IP allowlist      1.1.1.1"), std::string::npos) << shown;
            EXPECT_NE(shown.find("  i edit IP allowlist"), std::string::npos) << shown;
            // The hint for a key is left out as long as the key would be refused, so the screen
            // does not offer what cannot be done.
            EXPECT_EQ(shown.find("l toggle"), std::string::npos) << shown;
        } else {
            // The value that was read is drawn normally beside the missing one.
            EXPECT_NE(shown.find("Same-Wi-Fi        on (0.0.0.0)"), std::string::npos) << shown;
            EXPECT_NE(shown.find("IP allowlist      could not read it: the reply lacks ipAllowlist"), std::string::npos)
                << shown;
            EXPECT_NE(shown.find("  l toggle Same-Wi-Fi access"), std::string::npos) << shown;
            EXPECT_EQ(shown.find("i edit"), std::string::npos) << shown;
        }

        Strings expected = kSettingsReads;
        // The setting that was read can be saved at once: the list grows by the typed address, or
        // the switch goes from true to false. The request names only that setting, so nothing is
        // said about the unread one.
        if (read.allowlist_read) {
            expected.push_back(R"(POST /settings/cli-access {"ipAllowlist":["1.1.1.1","2.2.2.2"]})");
            EXPECT_EQ(loop.press({"i", ", 2.2.2.2", "Enter"}), expected);
        } else {
            expected.push_back(R"(POST /settings/cli-access {"bindBackendAllInterfaces":false})");
            EXPECT_EQ(loop.press({"l"}), expected);
        }
        EXPECT_EQ(app.status, "Saved. Restart tolv serve/service to apply.");
        // The reply held the setting the read lacked: its editor is offered now.
        if (read.allowlist_read) {
            expected.push_back(R"(POST /settings/cli-access {"bindBackendAllInterfaces":true})");
            EXPECT_EQ(loop.press({"l"}), expected);
        } else {
            expected.push_back(R"(POST /settings/cli-access {"ipAllowlist":["3.3.3.3","4.4.4.4"]})");
            EXPECT_EQ(loop.press({"i", ", 4.4.4.4", "Enter"}), expected);
        }
        shown = loop.shown();
        // Neither half may still be marked as unread, and the next check wants both keys in the
        // hint line together.
        EXPECT_EQ(shown.find("could not read it"), std::string::npos) << shown;
        EXPECT_NE(shown.find("  l toggle Same-Wi-Fi access \u00b7 i edit IP allowlist"), std::string::npos) << shown;
    }
}

// After a save the server took, the screen shows what the server then holds: the settings its reply
// gives back, else the value sent. So a second `l` sends the opposite of what the server holds, and a
// second allow-list save keeps every address saved before, whatever the first reply was.
TEST(LoopShowsWhatTheServerHolds, AfterEverySaveItTook) {
    // `what` names the shape of a successful reply, `reply` builds it from the settings that the
    // server would hold after the save.
    struct SaveReply {
        const char* what;
        std::function<FakeReply(const Json& held)> reply;  // `held`: the settings the server holds after it
    };
    // The first four shapes say nothing about the settings, so the view has to go by the value it
    // sent. The last two give them back, in either of the two accepted places. The outcome must be
    // the same for all six.
    const SaveReply replies[] = {
        {"204", [](const Json&) { return FakeReply::empty(204); }},
        {"a blank 200", [](const Json&) { return FakeReply::text(200, " \n", "application/json"); }},
        {"null", [](const Json&) { return FakeReply::text(200, "null", "application/json"); }},
        {"an empty object", [](const Json&) { return FakeReply::json(200, Json::object()); }},
        {"the settings held", [](const Json& held) { return FakeReply::json(200, held); }},
        {"the settings held under \"settings\"",
         [](const Json& held) {
             return FakeReply::json(200, Json{{"settings", held}});
         }},
    };
    const auto held = [](const Strings& list, bool lan) {
        return Json{{"ipAllowlist", list}, {"bindBackendAllInterfaces", lan}};
    };
    for (const SaveReply& reply : replies) {
        SCOPED_TRACE(reply.what);
        {
            FakeServer server;
            // Two replies in a row, answered in the order registered: the first with the switch
            // on, the second with it off again, each matching the save it belongs to.
            server.on("POST", "/settings/cli-access", reply.reply(held({"1.1.1.1"}, true)));
            server.on("POST", "/settings/cli-access", reply.reply(held({"1.1.1.1"}, false)));
            LoopOn loop(server);
            settings_shown(loop.app(), AccessSettings{{"1.1.1.1"}, false});
            EXPECT_EQ(loop.press({"l"}), Strings{R"(POST /settings/cli-access {"bindBackendAllInterfaces":true})"});
            EXPECT_EQ(loop.app().settings->access, (AccessSettings{{"1.1.1.1"}, true}));
            EXPECT_NE(loop.shown().find("Same-Wi-Fi        on (0.0.0.0)"), std::string::npos) << loop.shown();
            // The second press must send false. A view that had stayed on the old value after a
            // reply without settings would send true a second time.
            EXPECT_EQ(loop.press({"l"}), (Strings{R"(POST /settings/cli-access {"bindBackendAllInterfaces":true})",
                                                  R"(POST /settings/cli-access {"bindBackendAllInterfaces":false})"}));
            EXPECT_EQ(loop.app().settings->access, (AccessSettings{{"1.1.1.1"}, false}));
            EXPECT_NE(loop.shown().find("Same-Wi-Fi        off (127.0.0.1)"), std::string::npos) << loop.shown();
            EXPECT_EQ(loop.app().status, "Saved. Restart tolv serve/service to apply.");
        }
        {
            // A new server and a new loop, so that the list saves are checked without the LAN
            // requests in front of them.
            FakeServer server;
            server.on("POST", "/settings/cli-access", reply.reply(held({"1.1.1.1", "10.0.0.2"}, false)));
            server.on("POST", "/settings/cli-access", reply.reply(held({"1.1.1.1", "10.0.0.2", "10.0.0.3"}, false)));
            LoopOn loop(server);
            settings_shown(loop.app(), AccessSettings{{"1.1.1.1"}, false});
            EXPECT_EQ(loop.press({"i", ", 10.0.0.2", "Enter"}),
                      Strings{R"(POST /settings/cli-access {"ipAllowlist":["1.1.1.1","10.0.0.2"]})"});
            EXPECT_EQ(loop.app().settings->access, (AccessSettings{{"1.1.1.1", "10.0.0.2"}, false}));
            EXPECT_NE(loop.shown().find("IP allowlist      1.1.1.1, 10.0.0.2"), std::string::npos) << loop.shown();
            EXPECT_EQ(loop.press({"i", ", 10.0.0.3", "Enter"}),
                      (Strings{R"(POST /settings/cli-access {"ipAllowlist":["1.1.1.1","10.0.0.2"]})",
                               R"(POST /settings/cli-access {"ipAllowlist":["1.1.1.1","10.0.0.2","10.0.0.3"]})"}));
            EXPECT_EQ(loop.app().settings->access, (AccessSettings{{"1.1.1.1", "10.0.0.2", "10.0.0.3"}, false}));
            EXPECT_NE(loop.shown().find("IP allowlist      1.1.1.1, 10.0.0.2, 10.0.0.3"), std::string::npos)
                << loop.shown();
            EXPECT_EQ(loop.app().status, "Saved. Restart tolv serve/service to apply.");
        }
    }
}

// A save the server refused shows its error and the settings as they were: the next `l` sends the same
// value again, and the next `i` starts from the list as it was, without the address of the refused save.
TEST(LoopShowsWhatTheServerHolds, AfterARefusedSaveTheSettingsAsTheyWere) {
    FakeServer server;
    // Registered once and used for all three saves, so each of them is refused.
    server.on("POST", "/settings/cli-access", FakeReply::json(403, {{"detail", "local only"}}));
    LoopOn loop(server);
    settings_shown(loop.app(), AccessSettings{{"1.1.1.1"}, false});
    const std::string lan_on = R"(POST /settings/cli-access {"bindBackendAllInterfaces":true})";
    const std::string list = R"(POST /settings/cli-access {"ipAllowlist":["1.1.1.1","10.0.0.2"]})";
    // Both `l` presses send true: the switch stays off after the refusal, and its opposite is the
    // same value again. The allow-list save then shows that a refusal does not block the next
    // attempt.
    EXPECT_EQ(loop.press({"l", "l", "i", ", 10.0.0.2", "Enter"}), (Strings{lan_on, lan_on, list}));
    EXPECT_EQ(loop.app().status, "Error: backend returned HTTP 403: local only");
    EXPECT_EQ(loop.app().settings->access, (AccessSettings{{"1.1.1.1"}, false}));
    EXPECT_NE(loop.shown().find("Same-Wi-Fi        off (127.0.0.1)"), std::string::npos) << loop.shown();
    // The blank after the address matters: with a second address in the list a comma would stand
    // there.
    EXPECT_NE(loop.shown().find("IP allowlist      1.1.1.1 "), std::string::npos) << loop.shown();
    loop.press({"i"});
    // The editor's text is built anew from the settings each time it opens, so the address typed
    // for the refused save is gone.
    EXPECT_EQ(loop.app().allowlist_input, "1.1.1.1");
}

TEST(LoopKeysElsewhere, SlashOnlyOpensTheSearchLineOfSearchableViews) {
    FakeServer server;
    RecordingBackend backend;
    EventLoop loop(build_tui_client(TuiConfig{server.base_url(), {}, {}, {}}, server.transport()), "label", backend,
                   [](std::string_view) { return true; });
    TuiApp& app = loop.app();
    // A leftover text that `/` would clear if it opened the search line; that it stays is a second
    // sign that nothing happened.
    app.search_query = "old";
    // The four views without a search. Memories, Threads and Graph, which have one, are covered by
    // the table of text modes.
    for (TuiView view : {TuiView::Dashboard, TuiView::Settings, TuiView::WorkingMemory, TuiView::Feed}) {
        app.view = view;
        loop.handle_key(KeyEvent::character(U'/'));
        EXPECT_EQ(app.mode, InputMode::Normal);
    }
    EXPECT_EQ(app.search_query, "old");
    EXPECT_TRUE(server.requests().empty());
}

// The whole loop: start-up, idle turns, quitting, and the terminal failing.
class LoopRun : public ::testing::Test {
protected:
    // Each press is wrapped in an optional, because an empty one stands for a poll that timed out.
    // Scripts made here contain presses only.
    std::vector<std::optional<KeyEvent>> script(const Strings& names) {
        std::vector<std::optional<KeyEvent>> events;
        for (const KeyEvent& key : keys_of(names)) {
            events.emplace_back(key);
        }
        return events;
    }

    // Runs the whole loop until it quits or throws. The default address serves the tests with a
    // recorded transport, where no connection is made; the tests with a fake server have to pass
    // its own address.
    void run(const std::shared_ptr<http::HttpTransport>& transport, std::vector<std::optional<KeyEvent>> events,
             const std::string& base_url = "http://127.0.0.1:9") {
        ScriptedKeys keys(std::move(events));
        // Here a space is configured, so the reads of stats and memories carry `space_id=sp`; the
        // health check does not.
        run_event_loop(build_tui_client(TuiConfig{base_url, {}, std::string("sp"), {}}, transport), "label", backend,
                       keys, [](std::string_view) { return true; });
    }

    // Lives in the fixture, so each test starts with an empty record, and a test can still read
    // the frames after the loop has ended, even by an exception.
    RecordingBackend backend;
};

TEST_F(LoopRun, StartsWithTheHealthCheckAndTheDashboard) {
    FakeServer server;
    server.on("GET", "/health", FakeReply::json(200, {{"status", "ok"}}));
    server.on("GET", "/stats", FakeReply::json(200, {{"memory_count", 1}}));
    server.on("GET", "/memories", FakeReply::json(200, kAlphaPage));
    run(server.transport(), script({"q"}), server.base_url());
    // The health check comes first and the Dashboard's two reads follow in this order; the later
    // tests show that a failure of one step keeps the next from being sent.
    EXPECT_EQ(sent(server), (Strings{"GET /health", "GET /stats?space_id=sp", "GET /memories?limit=8&offset=0&space_id=sp"}));
    // The first frame before any request, one per turn after; none after the quit.
    EXPECT_EQ(backend.statuses, (Strings{"Loading\u2026", "Ready"}));
    // Checked on each request, the health check included.
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.header("x-tolv-space-protocol"), "exact-v1") << request.target;
        EXPECT_EQ(request.header("X-Tolv-Client"), std::nullopt) << request.target;
    }
}

// A box that answers every request 200 with an empty body: the health check passes on its status, but
// the Dashboard's counts are no counts, so "Ready" is never shown.
TEST_F(LoopRun, EmptyRepliesEverywhereNeverShowReady) {
    FakeServer server;
    server.on("GET", "/health", FakeReply::empty(200));
    server.on("GET", "/stats", FakeReply::empty(200));
    run(server.transport(), script({"q"}), server.base_url());
    EXPECT_EQ(backend.statuses,
              (Strings{"Loading\u2026", "Error: offline: /stats returned 200 with an empty body"}));
    // The failed stats end the load: the Dashboard's memory list is not asked for any more.
    EXPECT_EQ(sent(server), (Strings{"GET /health", "GET /stats?space_id=sp"}));
}

TEST_F(LoopRun, AServerDownAtStartIsReportedUntilRefresh) {
    auto transport = std::make_shared<test::RecordedTransport>();
    // Answers are handed out in this order: the failure goes to the health check, the two replies
    // to the reads that `r` starts.
    transport->fail("Failed to connect to 127.0.0.1 port 9: Connection refused");
    transport->reply(200, R"({"memory_count":3})");
    transport->reply(200, R"({"memories":[]})");
    run(transport, script({"r", "q"}));
    const std::string down =
        "Error: backend unreachable (Failed to connect to 127.0.0.1 port 9: Connection refused). Start the server, "
        "then press r.";
    // Four frames: the first one, the error after start-up, the busy text of the refresh, and its
    // result. After `q` nothing is drawn.
    EXPECT_EQ(backend.statuses, (Strings{"Loading\u2026", down, "Refreshing\u2026", "Ready"}));
    // Checked with ASSERT because the list is indexed next. The count also shows that a failed
    // start sends nothing further, and that the refresh goes straight to the Dashboard's reads
    // without repeating the health check.
    ASSERT_EQ(transport->requests().size(), 3u);
    EXPECT_EQ(transport->requests()[0].url, "http://127.0.0.1:9/health");
    EXPECT_EQ(transport->requests()[1].url, "http://127.0.0.1:9/stats?space_id=sp");
}

TEST_F(LoopRun, AHealthReplyOutside2xxNamesItsStatus) {
    FakeServer server;
    // The server can be reached here but is not ready; the message names the status 503 and leaves
    // out the detail of the reply, and no read follows.
    server.on("GET", "/health", FakeReply::json(503, {{"detail", "starting"}}));
    run(server.transport(), script({"q"}), server.base_url());
    EXPECT_EQ(backend.statuses.back(),
              "Error: backend unreachable (backend returned HTTP 503). Start the server, then press r.");
    EXPECT_EQ(sent(server), Strings{"GET /health"});
}

TEST_F(LoopRun, IdleTurnsAdvanceTheTickOnlyWhereSomethingMoves) {
    auto transport = std::make_shared<test::RecordedTransport>();
    // One failure is enough, since the health check is the only request in this test: the start
    // stops at it, and idle turns send nothing.
    transport->fail("down");
    RecordingBackend frames;
    EventLoop loop(build_tui_client(TuiConfig{"http://h", {}, {}, {}}, transport), "label", frames,
                   [](std::string_view) { return true; });
    loop.start();
    // Six polls that time out, one for each step below; a seventh turn would find the script empty
    // and throw.
    ScriptedKeys idle({std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    TuiApp& app = loop.app();
    struct Step {
        TuiView view;
        InputMode mode;
        std::string status;
        std::uint64_t tick_after;
    };
    // The counter moves on idle turns in Normal mode on the Dashboard, or elsewhere while the
    // status ends in "…". "Ready… not" has the sign in the middle and does not count, and Help
    // stops it even on the Dashboard with a busy status. The counts add up over the steps, from 1
    // to 3.
    const Step steps[] = {
        {TuiView::Dashboard, InputMode::Normal, "Ready", 1},
        {TuiView::Memories, InputMode::Normal, "Ready", 1},
        {TuiView::Memories, InputMode::Normal, "Loading\u2026", 2},
        {TuiView::Memories, InputMode::Normal, "Ready\u2026 not", 2},
        {TuiView::Dashboard, InputMode::Help, "Loading\u2026", 2},
        {TuiView::Graph, InputMode::Normal, "Saving allowlist\u2026", 3},
    };
    for (const Step& step : steps) {
        app.view = step.view;
        app.mode = step.mode;
        app.status = step.status;
        // True means that the loop would go on; a timeout is no reason to end it.
        EXPECT_TRUE(loop.turn(idle));
        EXPECT_EQ(app.tick, step.tick_after) << step.status;
    }
}

TEST_F(LoopRun, TerminalFailuresEndTheLoop) {
    FakeServer server;
    server.on("GET", "/health", FakeReply::json(200, Json::object()));
    server.on("GET", "/stats", FakeReply::json(200, Json::object()));
    server.on("GET", "/memories", FakeReply::json(200, kAlphaPage));
    // Frames: the first, turn one, the busy text of the switch, turn two, then the busy text of the
    // refresh, which fails: the refresh's request is never sent.
    backend.fail_at = 4;
    // The draw's error has to pass through the whole loop unchanged. FAIL is needed because a loop
    // that returned normally would skip the handler and let the test go on.
    try {
        run(server.transport(), script({"2", "r"}), server.base_url());
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "cannot write to the terminal: Input/output error");
    }
    // The last entry is the load that `2` started. A second one like it would mean that the
    // refresh had been sent although its busy frame could not be drawn.
    EXPECT_EQ(sent(server), (Strings{"GET /health", "GET /stats?space_id=sp", "GET /memories?limit=8&offset=0&space_id=sp",
                                     "GET /memories?limit=50&offset=0&space_id=sp"}));

    // Reading fails once the script has run out.
    FakeServer quiet;
    quiet.on("GET", "/health", FakeReply::json(200, Json::object()));
    quiet.on("GET", "/stats", FakeReply::json(200, Json::object()));
    quiet.on("GET", "/memories", FakeReply::json(200, kAlphaPage));
    // Clears the record and, more important, `fail_at`, so that the next error can only come from
    // reading keys.
    backend = RecordingBackend{};
    // The single `j` does not quit, so the loop polls again and meets the closed terminal; the
    // error must come out of the loop instead of being polled for ever.
    EXPECT_THROW(run(quiet.transport(), script({"j"}), quiet.base_url()), Error);
}

}  // namespace
}  // namespace tolv::tui
