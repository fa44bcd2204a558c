// MiMo Code sessions: SQLite databases with OpenCode's schema (mimocode.db, mimocode-*.db) under
// MiMo Code's data folders, read and listed through the OpenCode database code.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sessions/common/imported_session.h"
#include "sessions/common/listing.h"
#include "sessions/session_io.h"

namespace tolv::sessions {

// One session of a database whose extension is "db", "sqlite" or "sqlite3" in any letter case.
// Fails with "MiMo Code import requires mimocode.db" for any other path, then with "MiMo Code SQLite
// import requires a session_id" without a session id; otherwise as the OpenCode database reader does,
// naming "MiMo Code Session".
SessionResult<ImportedSession> parse_mimocode_session(const SessionIo& io, const std::string& path,
                                                      const std::optional<std::string>& session_id);

// The sessions of every MiMo Code database found in `roots` (each "~"-expanded), or when none are
// given in MIMOCODE_HOME, MIMOCODE_DATA_DIR, XDG_DATA_HOME/mimocode and ~/.local/share/mimocode;
// each database listed once, each session id from the first database that holds it; newest first.
std::vector<DiscoveredSession> discover_mimocode_sessions(const SessionIo& io, std::string_view project,
                                                          const std::optional<std::string>& session_id,
                                                          const std::vector<std::string>& roots);

}  // namespace tolv::sessions
