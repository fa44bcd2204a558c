// The one shape every session reader produces, and the one failure it reports.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/json/json_box.h"
#include "core/output/json_output.h"
#include "sessions/common/imported_message.h"

namespace tolv::sessions {

// Why a session (or a listing) could not be read. `skipped`: the transcript was recognised but is
// not to be imported, so capture reports it as skipped rather than failed. `not_found`: a listing
// found nothing usable for the project.
struct SessionError {
    SessionError() = default;
    explicit SessionError(std::string text, std::optional<std::string> advice = std::nullopt)
        : message(std::move(text)), hint(std::move(advice)) {}

    std::string message;
    std::optional<std::string> hint;
    bool skipped = false;
    bool not_found = false;
};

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

// A reader's result: exactly one of the two.
template <class T>
using SessionResult = std::variant<T, SessionError>;

}  // namespace tolv::sessions
