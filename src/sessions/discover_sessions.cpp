#include "sessions/discover_sessions.h"

#include <algorithm>
#include <span>

#include "sessions/claude_code/claude_code.h"
#include "sessions/codex/codex.h"
#include "sessions/common/session_client.h"
#include "sessions/cursor/cursor.h"

namespace tolv::sessions {
namespace {

SessionResult<std::vector<DiscoveredSession>> list_claude_code(const SessionIo& io, std::string_view,
                                                               const DiscoveryRequest& request) {
    return discover_claude_code_sessions(io, request.project, request.session_id);
}

SessionResult<std::vector<DiscoveredSession>> list_codex(const SessionIo& io, std::string_view,
                                                         const DiscoveryRequest& request) {
    return discover_codex_sessions(io, request.project, request.session_id);
}

SessionResult<std::vector<DiscoveredSession>> list_cursor(const SessionIo& io, std::string_view,
                                                          const DiscoveryRequest& request) {
    return discover_cursor_sessions(io, request.project, request.session_id, request.session_dirs);
}

// One row per application whose listing is built; the others are refused as not supported yet.
constexpr SessionListerRow kListers[] = {
    {"claude-code", list_claude_code},
    {"codex", list_codex},
    {"cursor", list_cursor},
};

}  // namespace

SessionResult<std::vector<DiscoveredSession>> discover_sessions(const SessionIo& io, std::string_view client,
                                                                const DiscoveryRequest& request) {
    const std::string_view name = canonical_client_name(client);
    if (std::find(SUPPORTED_CLIENTS.begin(), SUPPORTED_CLIENTS.end(), name) == SUPPORTED_CLIENTS.end()) {
        return unsupported_client_error(name);
    }
    const std::span<const SessionListerRow> rows(kListers);
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const SessionListerRow& r) { return r.client == name; });
    if (row == rows.end()) {
        return SessionError("Listing " + std::string(name) + " sessions is not supported yet");
    }
    auto result = row->list(io, name, request);
    if (std::holds_alternative<SessionError>(result)) {
        return result;
    }
    auto& listing = std::get<std::vector<DiscoveredSession>>(result);
    if (listing.empty()) {
        SessionError error("No " + std::string(name) + " sessions found for project: " + request.project);
        error.not_found = true;
        return error;
    }
    if (request.mode != "all") {
        listing.resize(1);
    }
    return result;
}

}  // namespace tolv::sessions
