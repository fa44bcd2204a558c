// Reading one session of any supported application: `parse_session` chooses the application's
// reader from one table keyed by the canonical client name; `import_session_file` is the entry of
// the capture commands, which also finishes the session (scaffolding, the user-message check, the
// source times).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sessions/common/imported_session.h"
#include "sessions/session_io.h"

namespace tolv::sessions {

// Where the session lies and what the caller asked for. Each reader takes what it needs: the session
// id only where a path may hold several sessions or a reader prefers one, the truncate flag only
// where long texts are cut.
struct ParseRequest {
    std::string path;
    bool truncate = false;
    std::optional<std::string> session_id;
};

// One row of the reader table: a canonical client name and its reader.
struct SessionReaderRow {
    std::string_view client;
    SessionResult<ImportedSession> (*read)(const SessionIo& io, const ParseRequest& request);
};

// `client` must be a canonical name exactly (no trimming, no aliases): anything else is refused with
// the unsupported-client message and no file is touched. A supported application whose reader is
// not built yet gives "Reading {client} sessions is not supported yet". A reader's result is returned
// unchanged.
SessionResult<ImportedSession> parse_session(const SessionIo& io, std::string_view client, const ParseRequest& request);

// The client name trimmed and its aliases mapped, then `parse_session`. Unless `full`, messages
// marked as scaffolding are dropped; the marker is removed from the rest either way. Claude Code and
// Codex sessions without a user message are refused (the host may still be writing the turn). Last,
// the metadata gets source_started_at, source_ended_at, source_time_basis and source_time_complete.
SessionResult<ImportedSession> import_session_file(const SessionIo& io, std::string_view client,
                                                   const ParseRequest& request, bool full);

// What `import_session_file` does after reading, for a session read some other way (`canonical` a
// canonical client name, `path` where the session was read).
SessionResult<ImportedSession> finish_imported_session(const SessionIo& io, const std::string& canonical,
                                                       const std::string& path, SessionResult<ImportedSession> result,
                                                       bool full);

}  // namespace tolv::sessions
