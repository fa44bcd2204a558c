// What `threads save` and `threads sync` share around the push: the session readers' view of the run,
// the checks of the application name and the project path (each a refusal printed by the command
// itself), the result of a session the reader declined, the file text of a result and the counts of
// results by action.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"
#include "sessions/session_io.h"

namespace tolv {

class ApiClient;
class Context;

namespace cli {
struct ThreadSyncArgs;
}

namespace sessions {
struct DiscoveredSession;
struct SessionError;
}  // namespace sessions

enum class SessionCommand { Save, Sync };

// What the session readers read through: the run's files and environment, and stderr, where each piece
// of input a reader passed over for a cap is told once as "Warning: {what}", however often its file is
// read (a sync lists the sessions, then reads each). With --json, stdout is left as it was.
class SessionReading final : public sessions::SkippedInput {
public:
    explicit SessionReading(Context& context);
    SessionReading(const SessionReading&) = delete;
    SessionReading& operator=(const SessionReading&) = delete;

    const sessions::SessionIo& io() const { return m_io; }
    void skipped(std::string_view warning) override;

private:
    Context& m_context;
    sessions::SessionIo m_io;
    std::set<std::string, std::less<>> m_told;
};

// The canonical application name of `source_app`. An unsupported one is refused (exit code 1):
// "Invalid Client: '{source_app}' is not supported. Must be one of: {list}" on stderr, or with --json
// the invalid_client object (save: {error, message}; sync: {status "error", error, message}).
std::string checked_session_client(Context& context, std::string_view source_app, SessionCommand command);

// Refuses a path whose metadata cannot be read (links followed): "Path Not Found: {path}" on stderr,
// or with --json {"error": "path_not_found", "path": path}; exit code 1.
void require_existing_path(Context& context, const std::string& path);

// {action "skipped", session_id, file (the whole path), reason, hint (or null)}.
Json skipped_session_result(const sessions::DiscoveredSession& entry, const sessions::SessionError& error);

// The last component of `path` as text (bytes that are not UTF-8 replaced).
std::string path_file_text(const std::string& path);
// The whole path as text.
std::string path_text(const std::string& path);

// How many results carry each action, by its exact text.
struct SessionResultCounts {
    std::size_t created = 0;
    std::size_t appended = 0;
    std::size_t reconciled = 0;
    std::size_t unchanged = 0;
    std::size_t skipped = 0;
    std::size_t failed = 0;
};
SessionResultCounts count_session_results(std::span<const Json> results);

// Whether an applied sync with these counts asked for the background review of what it brought in.
bool sync_analysis_requested(const cli::ThreadSyncArgs& args, const SessionResultCounts& counts);

// The end of a history sync (`threads sync` and its Devin Cloud branch) once `report` is built: the
// completion report after an applied sync (its reply becomes "timeline_event"), then with --json the
// report. Returns whether the command still prints its text: not with --json or --hook-stdin.
bool finish_history_sync(Context& context, const cli::ThreadSyncArgs& args, std::string_view app,
                         const std::optional<std::string>& space_id, Json& report);

// Throws "thread sync incomplete: {failed} session(s) failed" when `failed` is not 0.
void fail_incomplete_sync(std::size_t failed);

// Tells the server that an applied history sync finished (POST /threads/history-sync/completed,
// 10 s) with the counts of `report`'s "results": created, updated (appended or reconciled with
// messages added), their messages, failed. Nothing is sent when nothing was created or updated.
// Best effort: any failure, and a reply that is not an object, give none.
std::optional<Json> report_history_sync_completed(const ApiClient& client, std::string_view app,
                                                  const std::optional<std::string>& space_id, const Json& report);

}  // namespace tolv
