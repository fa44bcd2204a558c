// Craft Agent keeps each session as {workspace}/sessions/{id}/session.jsonl: a header line describing
// the session, then one record per event of the conversation. The application's config.json lists
// the workspaces.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"
#include "sessions/common/imported_session.h"
#include "sessions/common/listing.h"
#include "sessions/session_io.h"

namespace tolv {
class Env;
}

namespace tolv::sessions {

// The message of one record after the header, or none for a record of no known type or without text.
// Notices (info, warning, status, auth-request) are marked as scaffolding.
std::optional<ImportedMessage> craft_agent_message(const Json& record, std::string_view session_id);
std::vector<ImportedMessage> parse_craft_agent_messages(std::span<const Json> records, std::string_view session_id);

// The header's non-blank "workspaceRootPath" ("~" expanded), else the folder holding the "sessions"
// folder the session's folder lies in.
std::optional<std::string> craft_agent_workspace_root(const Env& env, const std::string& path, const Json& header);

// Fails with "Craft Agent session file must contain a JSON header line" or "Craft Agent session needs
// at least one user and one assistant message".
SessionResult<ImportedSession> parse_craft_agent_session(const SessionIo& io, const std::string& path);

// The sessions of the given folders, or of the workspaces the configuration lists, for the project;
// newest first.
SessionResult<std::vector<DiscoveredSession>> discover_craft_agent_sessions(
    const SessionIo& io, std::string_view project, const std::optional<std::string>& session_id,
    const std::vector<std::string>& session_dirs);

}  // namespace tolv::sessions
