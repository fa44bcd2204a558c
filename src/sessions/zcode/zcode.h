// ZCode hands its hooks a temporary JSONL transcript of the running session, in the record layout of
// CodeBuddy (see codebuddy.h); it keeps no transcripts anywhere a listing could look by itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sessions/common/imported_session.h"
#include "sessions/common/listing.h"
#include "sessions/session_io.h"

namespace tolv::sessions {

// One message per record of a role with text. Fails with the record reader's failure, "No valid
// ZCode events found in session file" or "ZCode session needs at least one user and one assistant
// message".
SessionResult<ImportedSession> parse_zcode_transcript(const SessionIo& io, const std::string& path,
                                                      const std::optional<std::string>& session_id);

// The transcripts named by `session_dirs` (files of any name, ".jsonl" files below folders) for the
// project, newest first. Without session folders: "No ZCode hook transcripts found for project:
// {project}"; finding none in them: "No ZCode sessions found for project: {project}"; both with a
// hint and not_found.
SessionResult<std::vector<DiscoveredSession>> discover_zcode_transcripts(const SessionIo& io, std::string_view project,
                                                                         const std::optional<std::string>& session_id,
                                                                         const std::vector<std::string>& session_dirs);

}  // namespace tolv::sessions
