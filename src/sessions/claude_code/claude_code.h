// Claude Code sessions: one JSONL transcript per conversation in a folder per project (see
// project_dirs.h). The reader makes one session of a transcript; the listing finds the transcripts
// of a project, newest first.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/shaped_json.h"
#include "sessions/common/imported_session.h"
#include "sessions/common/listing.h"
#include "sessions/session_io.h"

namespace tolv::sessions {

// The session id of a transcript, the one rule of the reader and the listing (a resumed transcript
// must reach the same thread whichever found it): the first "sessionId" that is a string, as written,
// else the file name without its last extension.
std::string claude_session_id(const std::optional<std::string>& first_session_id, std::string_view path);

// What the reader and the listing use of a transcript record.
extern const JsonShape kClaudeRecordShape;

// The user and assistant turns of one transcript, streamed: consecutive records of one role and meta
// flag chained by uuid/parentUuid make one message. Fails with "Cannot read Claude session: {error}"
// or "No valid user/assistant messages found in JSONL file".
SessionResult<ImportedSession> parse_claude_code_session(const SessionIo& io, const std::string& path);

// The transcripts of the project's folder (every project's with "", "*" or "__all__") that hold a
// real user prompt, newest first; with a session id, only that session's.
SessionResult<std::vector<DiscoveredSession>> discover_claude_code_sessions(
    const SessionIo& io, std::string_view project, const std::optional<std::string>& session_id);

}  // namespace tolv::sessions
