#include "sessions/discover_sessions.h"

#include <algorithm>
#include <span>

#include "sessions/antigravity/antigravity_discovery.h"
#include "sessions/claude_code/claude_code.h"
#include "sessions/codebuddy/codebuddy.h"
#include "sessions/common/session_client.h"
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
    {"claude-code", list_claude_code},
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
