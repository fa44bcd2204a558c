// Devin CLI sessions: the SQLite file sessions.db of Devin's command-line agent, one row per session
// in the table sessions and a tree of message nodes per session in message_nodes; the session row
// names the last node of the conversation currently selected.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"
#include "sessions/common/imported_session.h"
#include "sessions/common/listing.h"
#include "sessions/session_io.h"

namespace tolv::sessions {

class SqliteStatement;

struct DevinSessionRow {
    std::string working_directory;
    std::string backend_type;
    std::string model;
    std::string agent_mode;
    std::optional<std::string> title;
    std::optional<std::int64_t> main_chain_id;
};

// The first row of the prepared session statement for the session id, or why there is none (no row;
// a column holding a kind of value the schema does not allow: NULL or no text in one of the four
// text columns, a title that is no text, a main chain that is no integer).
SessionResult<DevinSessionRow> query_devin_session_row(SqliteStatement& statement, const std::string& session_id);

// "Devin session".
std::string devin_default_title();

// The selected chain of one session, root first, as user and assistant messages.
SessionResult<ImportedSession> parse_devin_cli_session(const SessionIo& io, const std::string& path,
                                                       const std::optional<std::string>& session_id);

// The visible sessions with message nodes of devin/cli/sessions.db and devin/cli-next/sessions.db
// under LOCALAPPDATA (else XDG_DATA_HOME, else ~/.local/share), or of the databases (or folders
// holding sessions.db) given; only those whose working directory is the project unless it names
// every project; newest first. Fails only when nothing was listed and some database could not be read.
SessionResult<std::vector<DiscoveredSession>> discover_devin_cli_sessions(
    const SessionIo& io, std::string_view project, const std::optional<std::string>& session_id,
    const std::vector<std::string>& session_dirs);

}  // namespace tolv::sessions
