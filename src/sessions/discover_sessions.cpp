#include "sessions/discover_sessions.h"

#include <algorithm>
#include <span>

#include "sessions/antigravity/antigravity_discovery.h"
#include "sessions/claude_code/claude_code.h"
#include "sessions/codebuddy/codebuddy.h"
#include "sessions/codex/codex.h"
#include "sessions/common/session_client.h"
#include "sessions/parse_session.h"
#include "sessions/craft_agent/craft_agent.h"
#include "sessions/cursor/cursor.h"
#include "sessions/gemini_cli/gemini_cli.h"
#include "sessions/zcode/zcode.h"
#include "sessions/devin_cli/devin_cli.h"
#include "sessions/ekko/ekko.h"
#include "sessions/hermes/hermes.h"
#include "sessions/mimo_code/mimo_code.h"
#include "sessions/opencode/opencode.h"
#include "sessions/grok/grok.h"
#include "sessions/kimi/kimi.h"
#include "sessions/paseo/paseo.h"
#include "sessions/pi/pi.h"
#include "sessions/proma/proma.h"

namespace tolv::sessions {
namespace {

SessionResult<std::vector<DiscoveredSession>> list_claude_code(const SessionIo& io, std::string_view,
                                                               const DiscoveryRequest& request) {
    return discover_claude_code_sessions(io, request.project, request.session_id);
}

SessionResult<std::vector<PreviewedSession>> preview_claude_code(const SessionIo& io, std::string_view,
                                                                 const DiscoveryRequest& request,
                                                                 const SessionDigest& digest) {
    return preview_claude_code_sessions(io, request.project, request.session_id, digest);
}

SessionResult<std::vector<DiscoveredSession>> list_codex(const SessionIo& io, std::string_view,
                                                         const DiscoveryRequest& request) {
    return discover_codex_sessions(io, request.project, request.session_id);
}

SessionResult<std::vector<DiscoveredSession>> list_cursor(const SessionIo& io, std::string_view,
                                                          const DiscoveryRequest& request) {
    return discover_cursor_sessions(io, request.project, request.session_id, request.session_dirs);
}

SessionResult<std::vector<DiscoveredSession>> list_codebuddy(const SessionIo& io, std::string_view client,
                                                             const DiscoveryRequest& request) {
    return discover_codebuddy_sessions(io, client, request.project, request.session_id, request.session_dirs);
}

SessionResult<std::vector<DiscoveredSession>> list_zcode(const SessionIo& io, std::string_view,
                                                         const DiscoveryRequest& request) {
    return discover_zcode_transcripts(io, request.project, request.session_id, request.session_dirs);
}

SessionResult<std::vector<DiscoveredSession>> list_gemini_cli(const SessionIo& io, std::string_view,
                                                              const DiscoveryRequest& request) {
    return discover_gemini_sessions(io, request.project, request.session_id);
}

SessionResult<std::vector<DiscoveredSession>> list_craft_agent(const SessionIo& io, std::string_view,
                                                               const DiscoveryRequest& request) {
    return discover_craft_agent_sessions(io, request.project, request.session_id, request.session_dirs);
}

SessionResult<std::vector<DiscoveredSession>> list_opencode(const SessionIo& io, std::string_view,
                                                            const DiscoveryRequest& request) {
    return discover_opencode_sessions(io, request.project, request.session_id);
}

SessionResult<std::vector<DiscoveredSession>> list_mimo_code(const SessionIo& io, std::string_view,
                                                             const DiscoveryRequest& request) {
    return discover_mimocode_sessions(io, request.project, request.session_id, request.session_dirs);
}

SessionResult<std::vector<DiscoveredSession>> list_devin(const SessionIo& io, std::string_view,
                                                         const DiscoveryRequest& request) {
    return discover_devin_cli_sessions(io, request.project, request.session_id, request.session_dirs);
}

SessionResult<std::vector<DiscoveredSession>> list_hermes(const SessionIo& io, std::string_view,
                                                          const DiscoveryRequest& request) {
    return discover_hermes_sessions(io, request.session_id, request.session_dirs);
}

SessionResult<std::vector<DiscoveredSession>> list_ekko(const SessionIo& io, std::string_view,
                                                        const DiscoveryRequest& request) {
    return discover_ekko_sessions(io, request.session_id, request.session_dirs);
}

SessionResult<std::vector<DiscoveredSession>> list_antigravity(const SessionIo& io, std::string_view,
                                                               const DiscoveryRequest& request) {
    return discover_antigravity_sessions(io, request.project, request.session_id, request.session_dirs);
}

SessionResult<std::vector<DiscoveredSession>> list_grok(const SessionIo& io, std::string_view,
                                                        const DiscoveryRequest& request) {
    return discover_grok_sessions(io, request.project, request.session_id);
}

SessionResult<std::vector<DiscoveredSession>> list_kimi(const SessionIo& io, std::string_view client,
                                                        const DiscoveryRequest& request) {
    return discover_kimi_sessions(io, request.project, request.session_id, request.session_dirs,
                                  client == kKimiWorkClient.name ? kKimiWorkClient : kKimiCodeClient);
}

SessionResult<std::vector<DiscoveredSession>> list_paseo(const SessionIo& io, std::string_view,
                                                         const DiscoveryRequest& request) {
    return discover_paseo_sessions(io, request.project, request.session_id, request.session_dirs);
}

SessionResult<std::vector<DiscoveredSession>> list_session_trees(const SessionIo& io, std::string_view client,
                                                                 const DiscoveryRequest& request) {
    return discover_session_tree_sessions(io, request.project, request.session_id, request.session_dirs,
                                          client == kPiClient.name ? kPiClient : kOmpClient);
}

SessionResult<std::vector<DiscoveredSession>> list_proma(const SessionIo& io, std::string_view,
                                                         const DiscoveryRequest& request) {
    return discover_proma_sessions(io, request.project, request.session_id, request.session_dirs);
}

// One row per application whose listing is built; the others are refused as not supported yet.
constexpr SessionListerRow kListers[] = {
    {"antigravity", list_antigravity},
    {"claude-code", list_claude_code, preview_claude_code},
    {"codex", list_codex},
    {"cursor", list_cursor},
    {"codebuddy", list_codebuddy},
    {"workbuddy", list_codebuddy},
    {"zcode", list_zcode},
    {"gemini-cli", list_gemini_cli},
    {"craft-agent", list_craft_agent},
    {"devin", list_devin},
    {"ekko", list_ekko},
    {"hermes", list_hermes},
    {"mimo-code", list_mimo_code},
    {"opencode", list_opencode},
    {"grok", list_grok},
    {"kimi-code", list_kimi},
    {"kimi-work", list_kimi},
    {"omp", list_session_trees},
    {"paseo", list_paseo},
    {"pi", list_session_trees},
    {"proma", list_proma},
};

// The row of the client (trimmed, aliases mapped), or the error refusing it.
std::variant<const SessionListerRow*, SessionError> lister_for(std::string_view name) {
    if (std::find(SUPPORTED_CLIENTS.begin(), SUPPORTED_CLIENTS.end(), name) == SUPPORTED_CLIENTS.end()) {
        return unsupported_client_error(name);
    }
    const std::span<const SessionListerRow> rows(kListers);
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const SessionListerRow& r) { return r.client == name; });
    if (row == rows.end()) {
        return SessionError("Listing " + std::string(name) + " sessions is not supported yet");
    }
    return &*row;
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
    if (request.mode != "all") {
        listing.resize(1);
    }
    return result;
}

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
    auto row = lister_for(name);
    if (auto* error = std::get_if<SessionError>(&row)) {
        return std::move(*error);
    }
    return finish_listing(std::get<const SessionListerRow*>(row)->list(io, name, request), name, request);
}

SessionResult<std::vector<PreviewedSession>> preview_sessions(const SessionIo& io, std::string_view client,
                                                              const DiscoveryRequest& request,
                                                              const PreviewRequest& preview) {
    const std::string_view name = canonical_client_name(client);
    auto found = lister_for(name);
    if (auto* error = std::get_if<SessionError>(&found)) {
        return std::move(*error);
    }
    const SessionListerRow& row = *std::get<const SessionListerRow*>(found);
    const std::string canonical(name);
    const auto cut = [&](auto& listing) {
        if (preview.limit && listing.size() > *preview.limit) {
            listing.resize(*preview.limit);
        }
    };
    if (row.preview != nullptr) {
        const SessionDigest digest = [&](const std::string& path, SessionResult<ImportedSession> read) {
            return preview_of(finish_imported_session(io, canonical, path, std::move(read), preview.full));
        };
        auto result = finish_listing(row.preview(io, name, request, digest), name, request);
        if (auto* previews = std::get_if<std::vector<PreviewedSession>>(&result)) {
            cut(*previews);
        }
        return result;
    }
    auto listed = finish_listing(row.list(io, name, request), name, request);
    if (auto* error = std::get_if<SessionError>(&listed)) {
        return std::move(*error);
    }
    auto& listing = std::get<std::vector<DiscoveredSession>>(listed);
    cut(listing);
    std::vector<PreviewedSession> previews;
    previews.reserve(listing.size());
    for (DiscoveredSession& entry : listing) {
        auto imported = import_session_file(io, canonical, {entry.path, preview.truncate, entry.session_id}, preview.full);
        previews.push_back({std::move(entry), preview_of(std::move(imported))});
    }
    return previews;
}

}  // namespace tolv::sessions
