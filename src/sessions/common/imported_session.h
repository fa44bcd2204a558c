// The one shape every session reader produces (its one failure is in session_error.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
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

// Where an imported session came from, as its metadata tells the server. A field left empty (none)
// is not written.
struct SessionOrigin {
    // Under "session_id", and under the application's own key for it ("ekko_session_id") when one is given.
    std::optional<std::string_view> session_id = {};
    std::string app_id_key = {};
    // Under "source_app" and "storage".
    std::string_view source_app = {};
    std::string_view storage = {};
    // The file or folder read, under "original_file_path" as UTF-8 text (ill-formed bytes as U+FFFD).
    std::optional<std::string_view> file_path = {};
};

// Writes `origin` into `metadata` in this order: "session_id", the application's id key, the reader's
// own `members` (an object, its key order kept), "source_app", "storage", "original_file_path". A reader
// whose metadata has the source app or the storage elsewhere gives it among its own members. Keys the
// reader adds after the call follow the file path.
void stamp_session_origin(Json& metadata, const SessionOrigin& origin, Json members);
void stamp_session_origin(Json& metadata, const SessionOrigin& origin);

}  // namespace tolv::sessions
