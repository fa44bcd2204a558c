// How an application served by a reader shared with others is named. The applications themselves
// and their names are the registry's (`sessions/session_sources.h`).
#pragma once

#include <string_view>

namespace tolv::sessions {

// An application served by a reader shared with others: its client name and the name its texts show
// (for example "pi" and "Pi").
struct ClientLabel {
    std::string_view name;
    std::string_view label;
};

}  // namespace tolv::sessions
