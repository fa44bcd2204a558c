/*
 * Builds the session record that readers fill and writes the fields telling where a session came
 * from into its metadata. The order of the assignments is the order of the keys, and a key
 * assigned twice holds the later value.
 */
#include "sessions/common/imported_session.h"

#include <nlohmann/json.hpp>

#include "core/http/body_text.h"

namespace tolv::sessions {

ImportedSession::ImportedSession() : metadata(Json::object()) {}
ImportedSession::ImportedSession(const ImportedSession&) = default;
ImportedSession::ImportedSession(ImportedSession&&) noexcept = default;
ImportedSession& ImportedSession::operator=(const ImportedSession&) = default;
ImportedSession& ImportedSession::operator=(ImportedSession&&) noexcept = default;
ImportedSession::~ImportedSession() = default;

void stamp_session_origin(Json& metadata, const SessionOrigin& origin, Json members) {
    if (origin.session_id) {
        metadata["session_id"] = *origin.session_id;
        // The application's own key needs a session id: given alone, it writes nothing.
        if (!origin.app_id_key.empty()) {
            metadata[origin.app_id_key] = *origin.session_id;
        }
    }
    for (auto member = members.begin(); member != members.end(); ++member) {
        // `members` is this function's own copy, so its values can be moved out. A member named
        // "session_id" replaces the value written above.
        metadata[member.key()] = std::move(member.value());
    }
    if (!origin.source_app.empty()) {
        metadata["source_app"] = origin.source_app;
    }
    if (!origin.storage.empty()) {
        metadata["storage"] = origin.storage;
    }
    if (origin.file_path) {
        metadata["original_file_path"] = http::decode_utf8_lossy(*origin.file_path);
    }
}

void stamp_session_origin(Json& metadata, const SessionOrigin& origin) {
    stamp_session_origin(metadata, origin, Json::object());
}

}  // namespace tolv::sessions
