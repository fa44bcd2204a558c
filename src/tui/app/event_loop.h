// The interactive core of `tolv tui`: one turn draws the frame, waits a moment for a key press and
// acts on it, awaiting any request inside the turn. Server failures end on the status line; only the
// terminal failing (drawing or reading) or the user quitting ends the loop.
//
// The loop reaches the terminal through two narrow doors, so tests feed key presses and read frames
// without one:
//
//     TerminalBackend terminal(io);              // or a test backend
//     run_event_loop(std::move(client), label, terminal, terminal, copy);
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tui/app/tui_app.h"
#include "tui/client/tui_client.h"
#include "tui/term/terminal.h"
#include "tui/ui/frame.h"

namespace tolv::tui {

inline constexpr std::chrono::milliseconds kEventWait{150};

// Where frames go. Throws `Error` when the terminal fails.
class LoopBackend {
public:
    virtual ~LoopBackend() = default;
    virtual void draw(const TuiApp& app) = 0;
};

// Where key presses come from. Throws `Error` when the terminal fails.
class EventSource {
public:
    virtual ~EventSource() = default;
    // The next key press within `timeout`; none when none came.
    virtual std::optional<KeyEvent> next_key(std::chrono::milliseconds timeout) = 0;
};

// Both doors over one terminal: whole frames through `Screen`, key presses through `KeyReader`.
class TerminalBackend final : public LoopBackend, public EventSource {
public:
    explicit TerminalBackend(TerminalIo& io) : m_screen(io), m_keys(io) {}
    void draw(const TuiApp& app) override;
    std::optional<KeyEvent> next_key(std::chrono::milliseconds timeout) override;
    const Buffer& last_frame() const { return m_screen.last_frame(); }

private:
    Screen m_screen;
    KeyReader m_keys;
    FrameMemo m_memo;
};

// Puts a text on the system clipboard; false when that failed.
using CopyText = std::function<bool(std::string_view)>;

class EventLoop {
public:
    EventLoop(TuiClient client, std::string connection_label, LoopBackend& backend, CopyText copy);

    TuiApp& app() { return m_app; }

    // The first frame, the health check and, when the server answered, the first view.
    void start();
    // One turn; false once the user has quit (nothing is drawn then).
    bool turn(EventSource& events);
    // Acts on one key press in the current mode.
    void handle_key(const KeyEvent& key);
    void switch_view(TuiView target);

private:
    void draw();
    void busy(std::string_view status);
    void normal_key(const KeyEvent& key);
    void search_key(const KeyEvent& key);
    void editor_key(const KeyEvent& key);
    void allowlist_key(const KeyEvent& key);
    void confirm_delete_key(const KeyEvent& key);

    void submit_search();
    void open_thread();
    void edit_memory();
    void change_page(bool forward);
    void copy_selected(bool id);
    void toggle_lan();
    void save_allowlist();
    void update_access(const Json& changes);
    void create_memory();
    void delete_memory();
    void show_failure(const std::string& message);

    TuiClient m_client;
    TuiApp m_app;
    LoopBackend& m_backend;
    CopyText m_copy;
};

// Runs the loop from its start until the user quits. Throws `Error` when the terminal fails.
void run_event_loop(TuiClient client, std::string connection_label, LoopBackend& backend, EventSource& events,
                    CopyText copy);

}  // namespace tolv::tui
