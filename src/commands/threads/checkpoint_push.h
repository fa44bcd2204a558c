// The incremental push of a Codex rollout into its thread: batch after batch from where the server
// last acknowledged, each acknowledged batch recorded in the session's checkpoint under its lease,
// so a later run sends only what the file gained and an interrupted run resumes without losing or
// re-keying anything. Used by `threads save --checkpointed` and `threads sync --checkpointed`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/output/json_output.h"

namespace tolv {

class ApiClient;
class Context;

namespace sessions {
struct CodexIncrementalBatch;
}

// How one batch goes up.
struct CheckpointBatchUpload {
    // Sent as expected_message_count; with it the server must acknowledge in checkpointed mode.
    std::optional<std::int64_t> expected_message_count;
    std::optional<std::string> project;
    std::optional<std::string> workspace;
    // Merged into a new thread's metadata last (an object).
    const Json* session_metadata = nullptr;
    // Merged into the thread's metadata after an append (an object).
    const Json* provenance = nullptr;
    std::string idempotency_key;
    std::string session_id;
    std::optional<std::string> space_id;
    // Top-level members of the append body, and members of a new thread's metadata.
    const Json* history_metadata = nullptr;
    // The server has acknowledged nothing under this checkpoint yet: create the thread first.
    bool create_first = false;
    // The messages go without their external ids, and the append without its key.
    bool content_dedup = false;
    // After a full replay the server asked for, an existing thread is appended to without looking
    // whether its messages carry ids.
    bool skip_legacy_probe = false;
};

// Sends one batch (POST /threads, or POST /threads/{id}/append) and returns how the server took it:
// the create or append result; the append result of a create that met an existing thread, with
// "replayed_existing_thread" (and "legacy_content_dedup"); or {"requires_full_replay": true,
// "full_replay_reason": ...} when the append found no thread or a checkpoint conflict. Throws the
// request's error otherwise.
Json push_checkpoint_batch(const ApiClient& client, const sessions::CodexIncrementalBatch& batch,
                           const CheckpointBatchUpload& upload);

struct CheckpointedPush {
    std::optional<std::string> project_name;
    std::optional<std::string> project_path;
    std::string transcript_path;
    std::string session_id;
    const Json* session_metadata = nullptr;
    const Json* provenance = nullptr;
    std::optional<std::string> space_id;
    const Json* history_metadata = nullptr;
    std::uint64_t batch_size = 0;
};

// The session's result object (action, session_id, thread_id, counts, upload_batches,
// checkpoint_offset, observed_file_len, partial_record, checkpoint_reset_reason when there is one),
// or {"action": "skipped", "reason": "capture_in_progress", "session_id"} while another process
// holds the checkpoint. Throws on a failed read, upload or save; what the server acknowledged before
// stays recorded.
Json push_session_checkpointed(Context& context, const CheckpointedPush& push);

}  // namespace tolv
