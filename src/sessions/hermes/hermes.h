// Hermes sessions: the SQLite database state.db of the Hermes agent, one row per session in the table
// sessions and one per turn in the table messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sessions/common/imported_session.h"
#include "sessions/common/listing.h"
#include "sessions/session_io.h"

namespace tolv::sessions {

// "[{label}]\n{body}": the text, or its compact JSON form when it is JSON, cut for sync when
// `truncate` is set.
std::string hermes_labelled_block(std::string_view label, std::string text, bool truncate);

// The first user text cut at 80 characters ("Hermes session" when that is empty); without one
// "Hermes {source} session" with the trimmed source, or "Hermes session" without a source.
std::string hermes_session_title(const std::optional<std::string>& first_user_text,
                                 const std::optional<std::string>& source);

// One session of a state.db: user turns as user messages, every other turn (tool results, tool
// calls, reasoning) as assistant messages.
SessionResult<ImportedSession> parse_hermes_session(const SessionIo& io, const std::string& path,
                                                    const std::optional<std::string>& session_id, bool truncate);

// The sessions with messages of HERMES_HOME/state.db and ~/.hermes/state.db, or of the databases (or
// folders holding state.db) given, each id from the first database that holds it; newest first. Fails
// only when nothing was listed and some database could not be read.
SessionResult<std::vector<DiscoveredSession>> discover_hermes_sessions(const SessionIo& io,
                                                                       const std::optional<std::string>& session_id,
                                                                       const std::vector<std::string>& session_dirs);

}  // namespace tolv::sessions
