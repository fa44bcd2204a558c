// Cursor agent transcripts: one JSONL file per conversation in the "agent-transcripts" folder of a
// per-project folder under ~/.cursor/projects, whose name is the project path made into one name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sessions/common/imported_session.h"
#include "sessions/common/listing.h"
#include "sessions/session_io.h"

namespace tolv {
class Env;
}

namespace tolv::sessions {

// The pieces of `text` between the separators, empty ones left out.
std::vector<std::string_view> collect_nonempty_split_pieces(std::string_view text, char separator);

// The folder name Cursor gives a project path: "C:\Users\ann\app" is "C--Users-ann-app",
// "/home/ann/app" is "home-ann-app". None for a text that names every project.
std::optional<std::string> encode_cursor_project(const Env& env, std::string_view project);

// One message per user or assistant line with text, numbered by its physical line. Fails with
// "Cannot read Cursor transcript: {error}" or "No valid user/assistant messages found in Cursor
// Agent transcript".
SessionResult<ImportedSession> parse_cursor_transcript(const SessionIo& io, const std::string& path);

// The transcripts of the project (below its folder of ~/.cursor/projects, also when `session_dirs`
// name other places to search) with a user or assistant line of text, newest first.
SessionResult<std::vector<DiscoveredSession>> discover_cursor_sessions(const SessionIo& io, std::string_view project,
                                                                       const std::optional<std::string>& session_id,
                                                                       const std::vector<std::string>& session_dirs);

}  // namespace tolv::sessions
