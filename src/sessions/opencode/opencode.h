// OpenCode sessions, in both of its layouts: the SQLite database opencode.db (tables session, message
// and part, each message and part a JSON document; MiMo Code keeps the same schema), and the older
// JSON storage tree of one file per session, message and part. Both readers render a message's parts
// with one renderer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"
#include "sessions/common/imported_session.h"
#include "sessions/common/listing.h"
#include "sessions/common/paths.h"
#include "sessions/session_io.h"

namespace tolv::sessions {

// The text one part contributes to its message: text as written, tool calls, files, patches,
// sub-tasks and reasoning as short labelled lines; empty for every other part.
std::string render_opencode_part(const Json& part);

// What the two readers share once a message's text is known: `part_text` is one rendered part
// appended to the message text (empty parts add nothing); `append_opencode_message` trims the text
// and, unless that leaves nothing, appends the message (marked as scaffolding unless the role is
// exactly "user" or "assistant") and takes the first user text that is no scaffolding as the title
// source; `opencode_title` is the stored title unless it is empty or a placeholder ("New session - ",
// "Child session - "), else the title source cut at 60 characters, else the label.
void append_part_text(std::string& text, const Json& part);
void append_opencode_message(ImportedSession& session, std::string_view role, std::string text,
                             const Json& timestamp, std::optional<std::string>& title_source);
std::string opencode_title(std::optional<std::string_view> stored, const std::optional<std::string>& title_source,
                           std::string_view label);

// One session of an OpenCode-schema database. `client` becomes the source and "source_app",
// `thread_prefix` goes before the session id in the thread id, `label` is the last fallback title and
// names the application in the errors: "Failed to connect to {label} database: {path}", "Session not
// found in {label} database: {id}", "Failed to read parts", "Failed to read messages", "No valid
// user/assistant messages found in {label} session".
SessionResult<ImportedSession> parse_opencode_sqlite_session(const SessionIo& io, const std::string& database,
                                                             const std::string& session_id, std::string_view client,
                                                             std::string_view thread_prefix, std::string_view label);

// The non-archived sessions with at least one message of one database, in one query, most recently
// updated first; only those of the project (unless it names every project) and of the session id
// when one is given. An id in `seen_ids` is left out; every id listed is added to it. A database
// that cannot be read lists nothing.
std::vector<DiscoveredSession> list_opencode_sqlite_sessions(const SessionIo& io, const std::string& database,
                                                             std::string_view project,
                                                             const std::optional<std::string>& session_id,
                                                             TextSet& seen_ids);

// One session of the JSON storage, given the path of its session file
// (storage/session/{project}/{id}.json). Fails with "OpenCode session file must contain a JSON
// object" or "No valid user/assistant messages found in OpenCode Session session".
SessionResult<ImportedSession> parse_opencode_storage_session(const SessionIo& io, const std::string& path);

// A ".db" path (any letter case) is read from the database and needs a session id ("OpenCode SQLite
// import requires a session_id"); any other path is a session file of the JSON storage.
SessionResult<ImportedSession> parse_opencode_session(const SessionIo& io, const std::string& path,
                                                      const std::optional<std::string>& session_id);

// The sessions of ~/.local/share/opencode: those of opencode.db first, then those of the JSON storage
// that the database does not hold, newest first.
std::vector<DiscoveredSession> discover_opencode_sessions(const SessionIo& io, std::string_view project,
                                                          const std::optional<std::string>& session_id);

}  // namespace tolv::sessions
