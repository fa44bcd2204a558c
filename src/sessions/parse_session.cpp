/*
 * Takes a request to read one session of a named application to the parser for that application.
 * Each small wrapper gives one parser the common signature that the table of readers needs,
 * passing on only those fields of the request the parser takes. parse_session checks the name,
 * looks up its row and returns what the wrapper returns, errors included. Nothing is kept between
 * calls. A new reader needs a wrapper, a row and its name in SUPPORTED_CLIENTS, because a name
 * absent from that list is refused before the table is searched.
 */
#include "sessions/parse_session.h"

#include <algorithm>
#include <span>

#include "sessions/antigravity/antigravity_reader.h"
#include "sessions/claude_code/claude_code.h"
#include "sessions/codebuddy/codebuddy.h"
#include "sessions/common/session_client.h"
#include "sessions/craft_agent/craft_agent.h"
#include "sessions/cursor/cursor.h"
#include "sessions/gemini_cli/gemini_cli.h"
#include "sessions/zcode/zcode.h"
#include "sessions/devin_cli/devin_cli.h"
#include "sessions/ekko/ekko.h"
#include "sessions/hermes/hermes.h"
#include "sessions/mimo_code/mimo_code.h"
#include "sessions/opencode/opencode.h"
#include "sessions/grok/grok.h"
#include "sessions/kimi/kimi.h"
#include "sessions/paseo/paseo.h"
#include "sessions/pi/pi.h"
#include "sessions/proma/proma.h"

namespace tolv::sessions {
namespace {

// The truncate setting is passed on for this application, but a session id in the request has no
// effect.
SessionResult<ImportedSession> read_antigravity(const SessionIo& io, const ParseRequest& request) {
    return parse_antigravity_session(io, request.path, request.truncate);
}

// The path alone selects the session here; the id and the truncate setting are not used.
SessionResult<ImportedSession> read_claude_code(const SessionIo& io, const ParseRequest& request) {
    return parse_claude_code_session(io, request.path);
}

SessionResult<ImportedSession> read_cursor(const SessionIo& io, const ParseRequest& request) {
    return parse_cursor_transcript(io, request.path);
}

// Shares its parser with read_workbuddy; the name passed in is the only difference between the
// two.
SessionResult<ImportedSession> read_codebuddy(const SessionIo& io, const ParseRequest& request) {
    return parse_codebuddy_session(io, "codebuddy", request.path, request.session_id);
}

SessionResult<ImportedSession> read_workbuddy(const SessionIo& io, const ParseRequest& request) {
    return parse_codebuddy_session(io, "workbuddy", request.path, request.session_id);
}

SessionResult<ImportedSession> read_zcode(const SessionIo& io, const ParseRequest& request) {
    return parse_zcode_transcript(io, request.path, request.session_id);
}

SessionResult<ImportedSession> read_gemini_cli(const SessionIo& io, const ParseRequest& request) {
    return parse_gemini_session(io, request.path);
}

SessionResult<ImportedSession> read_craft_agent(const SessionIo& io, const ParseRequest& request) {
    return parse_craft_agent_session(io, request.path);
}

// The id matters only when the path ends in ".db", and the parser then fails without one.
SessionResult<ImportedSession> read_opencode(const SessionIo& io, const ParseRequest& request) {
    return parse_opencode_session(io, request.path, request.session_id);
}

SessionResult<ImportedSession> read_mimo_code(const SessionIo& io, const ParseRequest& request) {
    return parse_mimocode_session(io, request.path, request.session_id);
}

SessionResult<ImportedSession> read_devin(const SessionIo& io, const ParseRequest& request) {
    return parse_devin_cli_session(io, request.path, request.session_id);
}

// One of the wrappers that hand over path, id and truncate setting alike, as read_ekko and
// read_paseo do.
SessionResult<ImportedSession> read_hermes(const SessionIo& io, const ParseRequest& request) {
    return parse_hermes_session(io, request.path, request.session_id, request.truncate);
}

SessionResult<ImportedSession> read_ekko(const SessionIo& io, const ParseRequest& request) {
    return parse_ekko_session(io, request.path, request.session_id, request.truncate);
}

SessionResult<ImportedSession> read_grok(const SessionIo& io, const ParseRequest& request) {
    return parse_grok_session(io, request.path);
}

// The two Kimi rows use one parser and differ in the client constant, so a change to that parser
// affects both.
SessionResult<ImportedSession> read_kimi_code(const SessionIo& io, const ParseRequest& request) {
    return parse_kimi_session(io, request.path, kKimiCodeClient);
}

SessionResult<ImportedSession> read_kimi_work(const SessionIo& io, const ParseRequest& request) {
    return parse_kimi_session(io, request.path, kKimiWorkClient);
}

SessionResult<ImportedSession> read_paseo(const SessionIo& io, const ParseRequest& request) {
    return parse_paseo_agent_session(io, request.path, request.session_id, request.truncate);
}

// Shares parse_session_tree with read_omp, and the constant tells the parser which of the two
// applications it is reading.
SessionResult<ImportedSession> read_pi(const SessionIo& io, const ParseRequest& request) {
    return parse_session_tree(io, request.path, kPiClient);
}

SessionResult<ImportedSession> read_omp(const SessionIo& io, const ParseRequest& request) {
    return parse_session_tree(io, request.path, kOmpClient);
}

SessionResult<ImportedSession> read_proma(const SessionIo& io, const ParseRequest& request) {
    return parse_proma_conversation(io, request.path, request.session_id);
}

// One row per application whose reader is built; the others are refused as not supported yet.
constexpr SessionReaderRow kReaders[] = {
    {"antigravity", read_antigravity},
    {"claude-code", read_claude_code},
    {"cursor", read_cursor},
    {"codebuddy", read_codebuddy},
    {"workbuddy", read_workbuddy},
    {"zcode", read_zcode},
    {"gemini-cli", read_gemini_cli},
    {"craft-agent", read_craft_agent},
    {"devin", read_devin},
    {"ekko", read_ekko},
    {"hermes", read_hermes},
    {"mimo-code", read_mimo_code},
    {"opencode", read_opencode},
    {"grok", read_grok},
    {"kimi-code", read_kimi_code},
    {"kimi-work", read_kimi_work},
    {"omp", read_omp},
    {"paseo", read_paseo},
    {"pi", read_pi},
    {"proma", read_proma},
};

}  // namespace

// Gives two different refusals: one for a name that is not in the list of clients, another for a
// listed client that has no reader row.
SessionResult<ImportedSession> parse_session(const SessionIo& io, std::string_view client, const ParseRequest& request) {
    if (std::find(SUPPORTED_CLIENTS.begin(), SUPPORTED_CLIENTS.end(), client) == SUPPORTED_CLIENTS.end()) {
        return unsupported_client_error(client);
    }
    const std::span<const SessionReaderRow> rows(kReaders);
    // Names are compared exactly, letter case included, so a row must spell its client just as
    // SUPPORTED_CLIENTS does or it is never found.
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const SessionReaderRow& r) { return r.client == client; });
    // This must be tested before the row is used, since rows.end() points at no reader.
    if (row == rows.end()) {
        return SessionError("Reading " + std::string(client) + " sessions is not supported yet");
    }
    return row->read(io, request);
}

}  // namespace tolv::sessions
