// The one shape every session reader produces (its one failure is in session_error.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json/json_box.h"
#include "core/output/json_output.h"
#include "sessions/common/imported_message.h"
#include "sessions/common/session_error.h"

namespace tolv::sessions {

// One conversation of another application, ready to become a thread.
struct ImportedSession {
    ImportedSession();
    ImportedSession(const ImportedSession&);
    ImportedSession(ImportedSession&&) noexcept;
    ImportedSession& operator=(const ImportedSession&);
    ImportedSession& operator=(ImportedSession&&) noexcept;
    ~ImportedSession();

    // Stable for one conversation of one application, so a second import reaches the same thread.
    std::string thread_id;
    std::string title;
    // The canonical client name of the reader that built the session.
    std::string source;
    std::optional<std::string> project;
    // The folder the conversation worked in, when known.
    std::optional<std::string> workspace;
    // In conversation order.
    std::vector<ImportedMessage> messages;
    // A JSON object; its key order is part of each reader's output.
    JsonBox metadata;
};

}  // namespace tolv::sessions
