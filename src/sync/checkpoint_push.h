// The incremental push of a Codex rollout into its thread: batch after batch from where the server
// last acknowledged, each acknowledged batch recorded in the session's checkpoint under its lease,
// so a later run sends only what the file gained and an interrupted run resumes without losing or
// re-keying anything. Used by `threads save --checkpointed` and `threads sync --checkpointed`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/output/json_output.h"
#include "sync/push_results.h"

namespace tolv {

class ApiClient;
class Context;

namespace sessions {
struct CodexIncrementalBatch;
struct SessionIo;
}  // namespace sessions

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

// How the server took one batch.
struct BatchOutcome {
    // The create or append result.
    PushOutcome push;
    // The create met an existing thread, and the batch went into it as an append...
    bool replayed_existing_thread = false;
    // ...without message ids, that thread's messages carrying none.
    bool legacy_content_dedup = false;
    // The server wants the session from its start ("remote_thread_missing" or
    // "remote_checkpoint_conflict"); nothing was taken and the rest is unset.
    std::optional<std::string> full_replay_reason;
};

// Sends one batch (POST /threads, or POST /threads/{id}/append), its messages written into each body
// as it goes out. Throws the request's error unless the append found no thread or a checkpoint
// conflict, which ask for a full replay. The batch's messages lose their external ids where an append
// sends them without.
BatchOutcome push_checkpoint_batch(const ApiClient& client, sessions::CodexIncrementalBatch& batch,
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
    // While another run holds the session's checkpoint, wait for it (looking again every
    // `kLeasePollInterval`, taking over a lease that grew stale or that nobody renewed for the
    // staleness bound while this run waited) instead of skipping the session.
    bool wait_for_lease = false;
};

// What a checkpointed push did with the session.
struct CheckpointedOutcome {
    // Created, appended or unchanged, with all three counts; skipped while another process holds
    // the checkpoint and the push did not wait for it (and nothing below is set).
    PushOutcome push;
    std::uint64_t upload_batches = 0;
    std::uint64_t checkpoint_offset = 0;
    std::uint64_t observed_file_len = 0;
    // The file ends in a record still being written: it is left for the next run.
    bool partial_record = false;
    std::optional<std::string> checkpoint_reset_reason;

    // The push's members, then upload_batches, checkpoint_offset, observed_file_len, partial_record
    // and checkpoint_reset_reason when there is one; {"action": "skipped", "reason":
    // "capture_in_progress", "session_id"} for a skipped one.
    Json to_json() const;
};

// Throws on a failed read, upload or save; what the server acknowledged before stays recorded.
CheckpointedOutcome push_session_checkpointed(Context& context, const sessions::SessionIo& io,
                                              const CheckpointedPush& push);

}  // namespace tolv
