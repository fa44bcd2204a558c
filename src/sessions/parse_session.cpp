#include "sessions/parse_session.h"

#include <algorithm>
#include <span>

#include "sessions/claude_code/claude_code.h"
#include "sessions/codex/codex.h"
#include "sessions/common/session_client.h"
#include "sessions/cursor/cursor.h"

namespace tolv::sessions {
namespace {

SessionResult<ImportedSession> read_claude_code(const SessionIo& io, const ParseRequest& request) {
    return parse_claude_code_session(io, request.path);
}

SessionResult<ImportedSession> read_codex(const SessionIo& io, const ParseRequest& request) {
    return parse_codex_rollout(io, request.path);
}

SessionResult<ImportedSession> read_cursor(const SessionIo& io, const ParseRequest& request) {
    return parse_cursor_transcript(io, request.path);
}

// One row per application whose reader is built; the others are refused as not supported yet.
constexpr SessionReaderRow kReaders[] = {
    {"claude-code", read_claude_code},
    {"codex", read_codex},
    {"cursor", read_cursor},
};

}  // namespace

SessionResult<ImportedSession> parse_session(const SessionIo& io, std::string_view client, const ParseRequest& request) {
    if (std::find(SUPPORTED_CLIENTS.begin(), SUPPORTED_CLIENTS.end(), client) == SUPPORTED_CLIENTS.end()) {
        return unsupported_client_error(client);
    }
    const std::span<const SessionReaderRow> rows(kReaders);
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const SessionReaderRow& r) { return r.client == client; });
    if (row == rows.end()) {
        return SessionError("Reading " + std::string(client) + " sessions is not supported yet");
    }
    return row->read(io, request);
}

}  // namespace tolv::sessions
