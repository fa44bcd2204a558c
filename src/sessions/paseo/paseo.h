// Paseo, an orchestrator that launches other coding agents (Codex, Claude Code, OpenCode, Pi, OMP) as
// child tools, keeps one JSON agent record per launched agent (under <PASEO_HOME or ~/.paseo>/agents)
// but no transcript. A Paseo session is the child tool's own session, found through the record's child
// tool, working folder and session handles, and read by the child tool's reader.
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
#include "sessions/session_sources.h"

namespace tolv::sessions {

// The record's "cwd" trimmed when not blank, else "persistence"."metadata"."cwd" as written when not
// blank.
std::optional<std::string> paseo_agent_cwd(const Json& record);

// The client name of the record's child tool ("provider", else "runtimeInfo"."provider", else
// "persistence"."provider"); none for a tool without a reader.
std::optional<std::string_view> paseo_child_client(const Json& record);

// The texts naming the child session, each once, in the order first found: the trimmed non-blank
// strings under the record's session members, objects searched to any depth (arrays are not).
std::vector<std::string> paseo_handle_candidates(const Json& record);

// The child tool's sessions in `cwd` that the handles name, each (path, session id) once, newest
// first. A handle is looked up as the child's session id; it is also searched as a place of the
// child's sessions only when the child's listing reads given places (Pi, OMP) and the handle is an
// existing session file or lies below the child's own folders. Failed lookups add nothing. The child's
// listing is found among `sources` (the registry, handed over by the caller).
std::vector<DiscoveredSession> find_paseo_child_sessions(const SessionIo& io, std::span<const SessionSource> sources,
                                                         std::string_view client, std::string_view cwd,
                                                         const std::vector<std::string>& handles);

// One entry per child session of the agent records below the given folders or files, else below
// <PASEO_HOME or ~/.paseo>/agents; the entry's path is the record. Fails with "No Paseo-managed child
// sessions found for project: {project}" (not_found) and a hint when nothing is found.
SessionResult<std::vector<DiscoveredSession>> discover_paseo_sessions(const SessionIo& io,
                                                                      std::span<const SessionSource> sources,
                                                                      std::string_view project,
                                                                      const std::optional<std::string>& session_id,
                                                                      const std::vector<std::string>& session_dirs);

// The child session of the record, read by the child's reader (found among `sources`), with the
// record's members added to its metadata.
SessionResult<ImportedSession> parse_paseo_agent_session(const SessionIo& io, std::span<const SessionSource> sources,
                                                         const std::string& path,
                                                         const std::optional<std::string>& session_id, bool truncate);

}  // namespace tolv::sessions
