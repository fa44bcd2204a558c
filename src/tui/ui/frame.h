// The whole screen of the terminal interface, painted from the application state alone: header
// with tabs, search bar, the current view's body, status bar and the overlay of the input mode.
// Drawing reads `TuiApp` and nothing else: no request, no file, no terminal.
#pragma once

#include <string>
#include <string_view>

#include "tui/app/tui_app.h"
#include "tui/term/buffer.h"
#include "tui/term/widgets.h"
#include "tui/ui/renderers.h"

namespace tolv::tui {

// What drawing keeps from one frame to the next to spare work, never what a frame shows: the rows of
// the texts the panes laid out and the editor's counts, each checked against the text of the frame.
struct FrameMemo {
    WrapMemo detail;
    WrapMemo working_memory;
    EditorMemo editor;
};

// With a memo kept between frames, a frame does not measure again what an earlier one measured.
void draw_frame(Buffer& buffer, const TuiApp& app, FrameMemo* memo = nullptr);

// The bodies of the four document views.
void draw_dashboard(Buffer& buffer, const Rect& body, const TuiApp& app);
void draw_graph(Buffer& buffer, const Rect& body, const TuiApp& app);
void draw_settings(Buffer& buffer, const Rect& body, const TuiApp& app);
void draw_working_memory(Buffer& buffer, const Rect& body, const TuiApp& app, WrapMemo* memo = nullptr);

// The status bar's icon and colour for a status text (the spinner frame chosen by `tick`).
std::string status_icon(std::string_view status, std::uint64_t tick);
Rgb status_colour(std::string_view status);
// The key hint of a view.
std::string_view view_hint(TuiView view);
// The Dashboard's moving signal line for a pulse area `width` columns wide.
std::string pulse_signal(std::uint16_t width, std::uint64_t tick);

}  // namespace tolv::tui
