/*
 * Resolves a client name to its entry in the session registry, then lists or previews that
 * application's sessions through the function pointers the entry holds. Listing and preview share
 * the same lookup and the same finishing step, so both refuse the same clients and treat an empty
 * result alike. A preview either hands the application a callback that turns each session into a
 * preview while the listing reads it, or lists first and imports each entry afterwards. Errors
 * travel as values in SessionResult and are passed on at each step.
 */
#include "sessions/discover_sessions.h"

#include "sessions/parse_session.h"

namespace tolv::sessions {
namespace {

// The application of the client (trimmed, aliases mapped), or the error refusing it.
SessionResult<const SessionSource*> lister_for(std::string_view name) {
    const SessionSource* source = find_session_source(name);
    if (source == nullptr) {
        return unsupported_client_error(name);
    }
    if (source->list == nullptr) {
        return SessionError("Listing " + std::string(name) + " sessions is not supported yet");
    }
    return source;
}

// A listing's result as discovery gives it: the listing's error unchanged, an empty listing refused,
// the rest cut to the newest unless the mode is "all".
template <class Entry>
SessionResult<std::vector<Entry>> finish_listing(SessionResult<std::vector<Entry>> result, std::string_view name,
                                                 const DiscoveryRequest& request) {
    if (std::holds_alternative<SessionError>(result)) {
        return result;
    }
    auto& listing = std::get<std::vector<Entry>>(result);
    if (listing.empty()) {
        SessionError error("No " + std::string(name) + " sessions found for project: " + request.project);
        error.not_found = true;
        return error;
    }
    // Relies on the listing being newest first and on the empty case having returned above:
    // resize(1) on an empty vector would add a blank entry.
    if (request.mode != "all") {
        listing.resize(1);
    }
    return result;
}

// Moves the short fields out and keeps only the count of the messages, so their bodies are
// released with the imported session.
SessionResult<SessionPreview> preview_of(SessionResult<ImportedSession> imported) {
    if (auto* error = std::get_if<SessionError>(&imported)) {
        return std::move(*error);
    }
    ImportedSession& session = std::get<ImportedSession>(imported);
    return SessionPreview{.thread_id = std::move(session.thread_id),
                          .title = std::move(session.title),
                          .source = std::move(session.source),
                          .workspace = std::move(session.workspace),
                          .message_count = session.messages.size()};
}

}  // namespace

SessionResult<std::vector<DiscoveredSession>> discover_sessions(const SessionIo& io, std::string_view client,
                                                                const DiscoveryRequest& request) {
    const std::string_view name = canonical_client_name(client);
    auto found = lister_for(name);
    if (auto* error = std::get_if<SessionError>(&found)) {
        return std::move(*error);
    }
    return finish_listing(std::get<const SessionSource*>(found)->list(io, request), name, request);
}

SessionResult<std::vector<PreviewedSession>> preview_sessions(const SessionIo& io, std::string_view client,
                                                              const DiscoveryRequest& request,
                                                              const PreviewRequest& preview) {
    const std::string_view name = canonical_client_name(client);
    auto found = lister_for(name);
    if (auto* error = std::get_if<SessionError>(&found)) {
        return std::move(*error);
    }
    const SessionSource& source = *std::get<const SessionSource*>(found);
    const std::string canonical(name);
    // The size test keeps resize from growing the list: with a limit of 3, five entries become
    // three and two stay two. A limit of 0 gives an empty list, not an error, as the empty check
    // has already run.
    const auto cut = [&](auto& listing) {
        if (preview.limit && listing.size() > *preview.limit) {
            listing.resize(*preview.limit);
        }
    };
    if (source.preview != nullptr) {
        // Captures by reference, so it may be called only while source.preview runs.
        const SessionDigest digest = [&](const std::string& path, SessionResult<ImportedSession> read) {
            return preview_of(finish_imported_session(io, canonical, path, std::move(read), preview.full));
        };
        auto result = finish_listing(source.preview(io, request, digest), name, request);
        if (auto* previews = std::get_if<std::vector<PreviewedSession>>(&result)) {
            cut(*previews);
        }
        return result;
    }
    auto listed = finish_listing(source.list(io, request), name, request);
    if (auto* error = std::get_if<SessionError>(&listed)) {
        return std::move(*error);
    }
    auto& listing = std::get<std::vector<DiscoveredSession>>(listed);
    // Cut before the loop, so sessions beyond the limit are never imported.
    cut(listing);
    std::vector<PreviewedSession> previews;
    previews.reserve(listing.size());
    for (DiscoveredSession& entry : listing) {
        // The import reads the entry's path and id, so it must come before the entry is moved. A
        // failed import becomes that entry's preview and leaves the others standing.
        auto imported = import_session_file(io, canonical, {entry.path, preview.truncate, entry.session_id}, preview.full);
        previews.push_back({std::move(entry), preview_of(std::move(imported))});
    }
    return previews;
}

}  // namespace tolv::sessions
