/*
 * Imports a session for whichever client is named, in two steps: the client's own reader is looked
 * up and run, then its result is finished in the same way for all clients. Finishing settles which
 * messages stay, checks that a user message is left where the client demands one, and writes the
 * session's start and end into the metadata. An error from the first step passes through the
 * second unchanged.
 */
#include <nlohmann/json.hpp>

#include "core/output/unicode_text.h"
#include "sessions/common/imported_message.h"
#include "sessions/common/listing.h"
#include "sessions/common/session_times.h"
#include "sessions/parse_session.h"

namespace tolv::sessions {
namespace {

// Tries the keys in the order given. A key whose value is not a usable time does not end the
// search, so an unusable "timestamp" still lets "created_at" answer.
std::optional<double> first_metadata_seconds(const Json& metadata, std::initializer_list<std::string_view> keys) {
    if (!metadata.is_object()) {
        return std::nullopt;
    }
    for (const std::string_view key : keys) {
        const auto it = metadata.find(key);
        if (it != metadata.end()) {
            if (auto seconds = json_time_seconds(*it)) {
                return seconds;
            }
        }
    }
    return std::nullopt;
}

// An unknown time becomes null, so the metadata keys are there in either case.
Json time_text(std::optional<double> seconds) {
    return seconds ? Json(format_epoch_seconds(*seconds) + "Z") : Json(nullptr);
}

// The defaults are what remains when no place gives a time.
struct SourceTimes {
    std::optional<double> started;
    std::optional<double> ended;
    const char* basis = "unknown";
    bool complete = false;
};

SourceTimes source_times(const FileSystem& fs, const std::string& path, const ImportedSession& session) {
    SourceTimes times;
    const MessageTimeSpan span = message_time_span(session.messages);
    if (span.count > 0) {
        times.started = span.earliest;
        times.ended = span.latest;
        times.basis = "message_timestamp";
        // Message times count as complete when no message lacks one: 8 timed messages out of 10
        // still give a span, but an incomplete one.
        times.complete = span.count == session.messages.size();
        return times;
    }
    const Json& metadata = session.metadata.get();
    if (auto at = first_metadata_seconds(metadata, {"timestamp", "started_at", "start_time", "created_at"})) {
        times.started = times.ended = at;
        times.basis = "session_metadata";
    } else if (auto start = first_metadata_seconds(
                   metadata, {"conversation_start_time", "conversationStartTime", "transcript_created_at"})) {
        times.started = times.ended = start;
        // A modification time of 0 counts as unknown. The file is the last resort, and like the
        // metadata it gives one moment for both start and end.
        times.basis = "transcript_metadata";
    } else if (const double modified = file_modified_seconds(fs, path); modified > 0) {
        times.started = times.ended = modified;
        times.basis = "file_mtime";
    }
    return times;
}

}  // namespace

SessionResult<ImportedSession> parse_session(const SessionIo& io, std::string_view client, const ParseRequest& request) {
    const SessionSource* source = find_session_source(client);
    if (source == nullptr) {
        return unsupported_client_error(client);
    }
    if (source->read == nullptr) {
        return SessionError("Reading " + std::string(client) + " sessions is not supported yet");
    }
    return source->read(io, request);
}

SessionResult<ImportedSession> finish_imported_session(const SessionIo& io, const std::string& canonical,
                                                       const std::string& path, SessionResult<ImportedSession> result,
                                                       bool full) {
    if (std::holds_alternative<SessionError>(result)) {
        return result;
    }
    ImportedSession& session = std::get<ImportedSession>(result);
    // Must come before the user message check and the time span, so that both see just the
    // messages that stay.
    if (!full) {
        drop_scaffold_messages(session.messages);
    }
    // Clears the mark on what is left, including scaffolding kept by a full import.
    for (ImportedMessage& message : session.messages) {
        message.scaffold = false;
    }
    const SessionSource* source = find_session_source(canonical);
    if (source != nullptr && source->needs_user_message && !has_message_role(session.messages, "user")) {
        return SessionError(canonical + " transcript has no user messages yet",
                            "The host may still be flushing this conversation. Retry after the turn completes.");
    }
    const SourceTimes times = source_times(io.fs, path, session);
    Json& metadata = session.metadata.get();
    // Setting a key on a JSON value that is neither an object nor null throws, so any other kind
    // is replaced first.
    if (!metadata.is_object()) {
        metadata = Json::object();
    }
    metadata["source_started_at"] = time_text(times.started);
    metadata["source_ended_at"] = time_text(times.ended);
    metadata["source_time_basis"] = times.basis;
    metadata["source_time_complete"] = times.complete;
    return result;
}

SessionResult<ImportedSession> import_session_file(const SessionIo& io, std::string_view client,
                                                   const ParseRequest& request, bool full) {
    // Resolved once, so that the reader lookup, the checks and the error texts all use the same
    // name.
    const std::string canonical(canonical_client_name(client));
    return finish_imported_session(io, canonical, request.path, parse_session(io, canonical, request), full);
}

}  // namespace tolv::sessions
