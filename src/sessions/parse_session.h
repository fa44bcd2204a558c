// Reading one session of any supported application: `parse_session` finds the application's reader
// in the registry by its canonical client name; `import_session_file` is the entry of the capture
// commands, which also finishes the session (scaffolding, the user-message check, the source times).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sessions/common/imported_session.h"
#include "sessions/session_io.h"
#include "sessions/session_sources.h"

namespace tolv::sessions {

// `client` must be a canonical name exactly (no trimming, no aliases): anything else is refused with
// the unsupported-client message and no file is touched. A supported application whose reader is
// not built yet gives "Reading {client} sessions is not supported yet". A reader's result is returned
// unchanged.
SessionResult<ImportedSession> parse_session(const SessionIo& io, std::string_view client, const ParseRequest& request);

// The client name trimmed and its aliases mapped, then `parse_session`. Unless `full`, messages
// marked as scaffolding are dropped; the marker is removed from the rest either way. Sessions without
// a user message are refused where the application needs one (Claude Code, Codex). Last,
// the metadata gets source_started_at, source_ended_at, source_time_basis and source_time_complete.
SessionResult<ImportedSession> import_session_file(const SessionIo& io, std::string_view client,
                                                   const ParseRequest& request, bool full);

// What `import_session_file` does after reading, for a session read some other way (`canonical` a
// canonical client name, `path` where the session was read).
SessionResult<ImportedSession> finish_imported_session(const SessionIo& io, const std::string& canonical,
                                                       const std::string& path, SessionResult<ImportedSession> result,
                                                       bool full);

}  // namespace tolv::sessions
