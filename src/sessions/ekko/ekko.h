// Ekko Agent sessions: the table memory_messages of its SQLite database ekko.db, kept in its own
// folder or in the data folder of the Hermes web interface.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sessions/common/imported_session.h"
#include "sessions/common/listing.h"
#include "sessions/session_io.h"

namespace tolv {
class FileSystem;
}

namespace tolv::sessions {

// The places of the database under `root`: a folder gives root/ekko.db and root/.ekko/ekko.db, any
// other path itself; each added unless already listed.
void ekko_db_path(const FileSystem& fs, std::vector<std::string>& candidates, const std::string& root);

// The user and assistant messages of one session, in row order.
SessionResult<ImportedSession> parse_ekko_session(const SessionIo& io, const std::string& path,
                                                  const std::optional<std::string>& session_id, bool truncate);

// The sessions with both user and assistant messages of the databases under HERMES_WEB_UI_HOME,
// HERMES_WEBUI_STATE_DIR, ~/.hermes-web-ui and ~/.ekko, or under the places given; each id from the
// first database that holds it; newest first. Fails only when nothing was listed and some database
// could not be read.
SessionResult<std::vector<DiscoveredSession>> discover_ekko_sessions(const SessionIo& io,
                                                                     const std::optional<std::string>& session_id,
                                                                     const std::vector<std::string>& session_dirs);

}  // namespace tolv::sessions
