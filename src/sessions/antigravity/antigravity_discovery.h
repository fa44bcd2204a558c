// Finding Antigravity conversations: the official transcripts the application keeps at
// brain/<conversationId>/.system_generated/logs/transcript.jsonl below its data folder (with
// history.jsonl beside brain/ naming each conversation's workspaces and time), and the decoded export
// documents an outside trajectory extractor writes for older history (a "session" object and a
// "steps" array). A conversation found as a transcript is not listed again from an export.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sessions/common/imported_session.h"
#include "sessions/common/listing.h"
#include "sessions/session_io.h"

namespace tolv::sessions {

// Looks in the given folders or files, else in TOLV_ANTIGRAVITY_EXPORT_DIR, else in
// ~/.gemini/antigravity-cli and ~/.gemini/antigravity (transcripts only there). Newest first. An empty
// result is an error of its own, with a hint on keeping transcripts and extracting older history:
// "Antigravity session {id} was not found in official transcripts or decoded exports" when an id was
// asked for, else "No Antigravity sessions found for project: {project}" (not_found).
SessionResult<std::vector<DiscoveredSession>> discover_antigravity_sessions(
    const SessionIo& io, std::string_view project, const std::optional<std::string>& session_id,
    const std::vector<std::string>& session_dirs);

}  // namespace tolv::sessions
