// Filling the current view from the server, and saving the memory editor. Request failures end on
// the status line (or, in the Settings view, in the field they concern); neither operation fails.
#pragma once

#include <functional>
#include <string>

#include "tui/app/tui_app.h"
#include "tui/client/tui_client.h"

namespace tolv::tui {

inline constexpr std::uint32_t kPageSize = 50;

// Runs `request`; the message of a failed request (an `Error`) goes to `on_failure` instead of
// escaping. False when it failed.
bool attempt(const std::function<void()>& request, const std::function<void(const std::string&)>& on_failure);

// Loads the data of `app.view` and writes the status line.
void load_view(TuiApp& app, const TuiClient& client);

// Sends the editor's title and content for the selected memory, then reloads the list. `draw` paints
// the busy frame before the request; its failure (a terminal failure) is the only one that escapes.
void save_memory(TuiApp& app, const TuiClient& client, const std::function<void()>& draw);

}  // namespace tolv::tui
