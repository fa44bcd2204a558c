// Kimi Code and Kimi Work sessions: a folder per session holding state.json (title, times, last prompt,
// working folder) and one append-only event log wire.jsonl per agent, the main agent's at
// agents/main/wire.jsonl (a session may instead keep one wire.jsonl of its own). A log holds no
// finished messages: answers stream in as content parts between step and turn events, and the
// messages appended to the agent's context are records of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"
#include "sessions/common/imported_session.h"
#include "sessions/common/listing.h"
#include "sessions/common/orderings.h"
#include "sessions/common/session_client.h"
#include "sessions/session_io.h"

namespace tolv::sessions {

inline constexpr ClientLabel kKimiCodeClient{"kimi-code", "Kimi Code"};
inline constexpr ClientLabel kKimiWorkClient{"kimi-work", "Kimi Work"};

// What one agent's log gives (or the logs of a session, joined): the messages in emitted order, the
// first prompt a person typed, and the trimmed "cwd" of the last "config.update" record with a
// non-blank one.
struct KimiWireImport {
    std::vector<ImportedMessage> messages;
    std::optional<std::string> first_prompt;
    std::optional<std::string> cwd;
};

// One agent's log: the agent's name ("main" for the main agent), the log's path as found, how many
// records it holds, and what they give. The records themselves are not kept.
struct KimiAgentLog {
    std::string name;
    std::string path;
    std::uint64_t records = 0;
    KimiWireImport read;
};

// One agent's log read record by record: streamed answers rebuilt from their content parts, appended
// user, assistant and tool messages, each with a stable external id; system-injected turns marked as
// scaffolding.
class KimiWireReader {
public:
    KimiWireReader(std::string_view session_id, std::string_view client, std::string_view agent_name,
                   std::string_view wire_path);
    KimiWireReader(const KimiWireReader&) = delete;
    KimiWireReader& operator=(const KimiWireReader&) = delete;
    ~KimiWireReader();

    // `record` cut to what the readers use (or whole).
    void read(const Json& record);
    KimiWireImport finish();

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

// The logs of a session folder, each read as it is found: agents/main/wire.jsonl first, then every
// other wire.jsonl below agents/ in path order, and the folder's own wire.jsonl only when there is
// none of those. Logs that cannot be read whole, are not UTF-8 or hold no record are left out; a log
// reached twice is read once; a line longer than the cap is passed over (told).
std::vector<KimiAgentLog> read_kimi_agent_logs(const SessionIo& io, const std::string& session_dir,
                                               std::string_view session_id, std::string_view client);
// The logs' messages one after another, moved out of them: the first log's messages first, whatever
// their times; the first log's first prompt that there is.
KimiWireImport join_kimi_agent_logs(std::vector<KimiAgentLog>& logs);

// The text of one content part.
std::string render_kimi_content_part(const Json& part);
// The first non-blank text of "id", "event_id", "eventId", "message_id", "messageId", trimmed.
std::optional<std::string> kimi_record_id(const Json& object);
// The id when it is 1 to 96 bytes of letters, digits, ".", "-" and "_"; else "sha256-" and 24 hex digits.
std::string normalize_kimi_id(std::string_view id);
// "{prefix}-{kind}-{hash}" of the kind, role, time and content, "-{n}" added for the n-th repeat.
std::string kimi_fallback_message_id(std::string_view prefix, std::string_view kind, std::string_view role,
                                     const Json& time, std::string_view content, KimiIdUses& uses);

// A number as seconds (above 1e10 as milliseconds), or a date-time text.
std::optional<double> kimi_time_seconds(const Json& value);
// Whether the path is .../agents/<agent>/wire.jsonl.
bool is_kimi_agents_log(std::string_view path);
// The session folder of .../agents/<agent>/wire.jsonl (three levels up), else the path's parent.
std::string kimi_session_dir(std::string_view path);

// One session, its logs joined main agent first. `path` names the session folder, its state.json or
// one of its logs. Fails with "No valid user/assistant messages found in {label} session" or "{label}
// session needs at least one user and one assistant message".
SessionResult<ImportedSession> parse_kimi_session(const SessionIo& io, const std::string& path, ClientLabel client);

// The sessions below the given folders or files, else below <KIMI_CODE_HOME or ~/.kimi-code>/sessions
// (Kimi Work: KIMI_WORK_HOME or its desktop application's runtime home), that have a user and an
// assistant message, newest first. Never fails.
std::vector<DiscoveredSession> discover_kimi_sessions(const SessionIo& io, std::string_view project,
                                                      const std::optional<std::string>& session_id,
                                                      const std::vector<std::string>& session_dirs, ClientLabel client);

}  // namespace tolv::sessions
