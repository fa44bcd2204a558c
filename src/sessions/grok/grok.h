// Grok sessions: one folder per session holding summary.json (one object describing the session) and
// updates.jsonl (the session's update notifications, one per line). A message reaches updates.jsonl
// in chunks spread over many lines; the reader joins them back together. Sessions lie two folders
// below <GROK_HOME or ~/.grok>/sessions (a group folder, then the session folder).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"
#include "sessions/common/imported_session.h"
#include "sessions/common/listing.h"
#include "sessions/session_io.h"

namespace tolv::sessions {

// The working folder of a summary: "info"."cwd", else "cwd", when a string (untrimmed); else "".
std::string grok_summary_cwd(const Json& summary);

// The first non-blank string of "info"."id", "session_id", "sessionId", trimmed; else the name of the
// folder holding the summary file ("" when there is none).
std::string grok_session_id(const Json& summary, std::string_view summary_path);

// `truncate_title` of the first prompt at 60 characters; else "Grok Session" without a working folder;
// else "Grok: " and the folder's last component.
std::string grok_session_title(const std::optional<std::string>& first_prompt,
                               const std::optional<std::string>& working_dir);

// The session of the folder holding `path` (any file of it). Fails with "Grok updates file not found:
// {path}", "Cannot read Grok updates: {error}", "No valid user/assistant messages found in Grok
// session" or "Grok session needs at least one user and one assistant message".
SessionResult<ImportedSession> parse_grok_session(const SessionIo& io, const std::string& path);

// The sessions with at least one user and one agent chunk, newest first; each entry's path is the
// session's summary.json. Fails with "Grok sessions directory not found: {dir}" when the sessions
// folder is missing.
SessionResult<std::vector<DiscoveredSession>> discover_grok_sessions(const SessionIo& io, std::string_view project,
                                                                     const std::optional<std::string>& session_id);

}  // namespace tolv::sessions
