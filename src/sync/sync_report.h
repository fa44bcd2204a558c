// The report of a save or a sync of agent sessions: one line per session (`SessionOutcome`: read,
// not read, pushed, or pushed from a checkpoint), their counts by action, and the report of a history
// sync (`threads sync`, of local sessions or of Devin Cloud sessions) built once from them, with the
// completion the server is told of after an applied sync. Each prints through one `to_json`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/output/json_output.h"
#include "sync/checkpoint_push.h"
#include "sync/push_results.h"

namespace tolv {

class Context;

namespace sessions {
struct DiscoveredSession;
struct SessionError;
}  // namespace sessions

// A session read and ready to push: what a preview lists, and the line of a session whose push
// failed.
struct ReadSession {
    std::string session_id;
    std::string thread_id;
    std::string title;
    std::string source;
    std::uint64_t message_count = 0;
    // A local session's folder as its reader found it (null when none); shown after its file.
    std::optional<std::string> workspace;
    // Where a cloud session was read from; a cloud session has no file and no workspace.
    std::optional<std::string_view> storage;
    // Why its push failed: the line's action is then "failed".
    std::optional<std::string> error;
};

// A session that was not read: skipped when its reader declined it, failed otherwise.
struct UnreadSession {
    bool skipped = false;
    std::string session_id;
    // The "reason" of a skip, the "error" of a failure.
    std::string message;
    // A skip's hint (null when none).
    std::optional<std::string> hint;
};

// One session's line.
struct SessionOutcome {
    std::variant<ReadSession, UnreadSession, PushOutcome, CheckpointedOutcome> detail;
    // The session's file as the report names it (the whole path, or its name), when it has one.
    std::optional<std::string> file;

    PushAction action() const;
    // The push of a pushed session (checkpointed or not); none otherwise.
    const PushOutcome* pushed() const;
    // A read session: {action, session_id, thread_id, title, source, message_count, file, workspace}
    // (a cloud one: storage in place of file and workspace), and "error" when its push failed. One not
    // read: {action, session_id, file, reason, hint} when skipped, else {action, session_id, file,
    // error}. A pushed one: the push's members, then file. Members without a value are left out,
    // except a skip's hint and a local session's workspace (null).
    Json to_json() const;
};

// A session its reader did not give, as the listing found it; its file is the whole path.
SessionOutcome unread_session(const sessions::DiscoveredSession& entry, const sessions::SessionError& error);

// How many results carry each action.
struct SessionCounts {
    std::size_t created = 0;
    std::size_t appended = 0;
    std::size_t reconciled = 0;
    std::size_t unchanged = 0;
    std::size_t skipped = 0;
    std::size_t failed = 0;

    // Threads created or that took new messages.
    std::size_t synced() const { return created + appended + reconciled; }
};
SessionCounts count_sessions(std::span<const SessionOutcome> results);

// "  ! {file}: {error}" (the session id when there is no file) for each of the first `max_lines`
// failed results.
std::vector<std::string> failed_session_lines(std::span<const SessionOutcome> results, std::size_t max_lines);

// The report of a history sync.
struct SyncReport {
    std::string client;
    // A local sync's project ("*" or "__all__" for every project).
    std::optional<std::string> project_path;
    // A cloud sync's storage: its report has no project and no skipped count, and lists unchanged
    // before failed.
    std::optional<std::string_view> storage;
    bool apply = false;
    bool distill = false;
    std::vector<SessionOutcome> results;
    SessionCounts counts;

    // Whether an applied sync asked for the background review of what it brought in.
    bool analysis_requested() const;
    // {status ("partial_failure" when a session failed, else "success"), client, storage,
    // apply, distill, analysis_requested, project_path, count, created, appended, reconciled, failed,
    // skipped, unchanged, results}.
    Json to_json() const;
};

// The report of `results` with their counts.
SyncReport make_sync_report(std::string client, std::optional<std::string> project_path,
                            std::optional<std::string_view> storage, bool apply, bool distill,
                            std::vector<SessionOutcome> results);

// The end of a history sync once its report is made. After an applied sync the server is told that it
// finished (POST /threads/history-sync/completed, 10 s, with the counts of created threads, of
// threads that took messages, of their messages and of failures; nothing is sent when nothing was
// created or updated; best effort: a failure, or a reply that is not an object, is ignored). Then
// with --json the report, and the server's reply as its "timeline_event". Returns whether the command
// still prints its text: not with --json, nor for a hook (`hook`).
bool finish_sync_report(Context& context, const SyncReport& report, const std::optional<std::string>& space_id,
                        bool hook);

// Throws "thread sync incomplete: {failed} session(s) failed" when `failed` is not 0.
void fail_incomplete_sync(std::size_t failed);

}  // namespace tolv
