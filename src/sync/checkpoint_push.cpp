/*
 * Sends a Codex transcript to the server in batches and stores, after each one, how far it got, so
 * that the next run resumes there. `push_session_checkpointed` takes the lease, then repeats: read
 * a batch from the position, send it with `push_checkpoint_batch`, save the checkpoint, move on.
 * Sending comes before saving, so a run cut off between the two repeats a batch instead of losing
 * it. The batch function creates the thread or appends to it, and may answer that the checkpoint
 * no longer fits the server's thread; the loop then starts over, once at most. Two checkpoint
 * flags, `content_dedup_migration` and `replaying_history`, decide how later batches are sent
 * until the transcript's end is reached.
 */
#include "sync/checkpoint_push.h"

#include <nlohmann/json.hpp>

#include "capture/checkpoint_store.h"
#include "capture/session_checkpoint.h"
#include "core/api/api_client.h"
#include "core/api/api_error.h"
#include "core/clock.h"
#include "core/context.h"
#include "core/decimal.h"
#include "core/error.h"
#include "core/hash/sha256.h"
#include "core/http/timeouts.h"
#include "core/json/json_filters.h"
#include "core/output/quoted_literal.h"
#include "sessions/codex/codex.h"
#include "sessions/common/imported_message.h"
#include "sync/session_push.h"

namespace tolv {
namespace {

// Used both for new checkpoints and for the compatibility test of stored ones. A stored checkpoint
// that fails the test is not resumed, and the transcript is read from its start again.
constexpr std::uint32_t kParserVersion = 2;

// Drops metadata.external_id from each message as `copy_messages_without_external_id` drops it from
// their JSON forms, the metadata alone decoded: a message's content may be tens of megabytes.
void drop_external_ids(std::vector<sessions::ImportedMessage>& messages) {
    for (sessions::ImportedMessage& message : messages) {
        // A message without metadata is passed over, so that it does not gain an empty metadata
        // object.
        if (!message.has_metadata()) {
            continue;
        }
        Json metadata = message.metadata_json();
        remove_external_id(metadata);
        // `metadata` is a decoded copy, so the removal counts only once it is written back.
        message.set_metadata(metadata);
    }
}

// An outcome that asks for a restart. Only the reason is set, so the caller has to test it before
// reading any other field.
BatchOutcome full_replay(std::string reason) {
    BatchOutcome outcome;
    outcome.full_replay_reason = std::move(reason);
    return outcome;
}

}  // namespace

Json CheckpointedOutcome::to_json() const {
    // A push is skipped when the lease was not obtained. Nothing was read or sent by then, so
    // there are no counts or offsets to report.
    if (push.action == PushAction::Skipped) {
        Json skipped = Json::object();
        skipped["action"] = push_action_text(push.action);
        skipped["reason"] = "capture_in_progress";
        skipped["session_id"] = push.session_id;
        return skipped;
    }
    Json result = push.to_json();
    result["upload_batches"] = upload_batches;
    result["checkpoint_offset"] = checkpoint_offset;
    result["observed_file_len"] = observed_file_len;
    result["partial_record"] = partial_record;
    // Present only when a stored position was given up, whether for an incompatible checkpoint, a
    // reset by the reader or a replay the server called for.
    if (checkpoint_reset_reason) {
        result["checkpoint_reset_reason"] = *checkpoint_reset_reason;
    }
    return result;
}

// Sends one batch and leaves the checkpoint alone; the caller applies the outcome to it. The batch
// is not const because its messages may lose their external ids here, which is not undone
// afterwards.
BatchOutcome push_checkpoint_batch(const ApiClient& client, sessions::CodexIncrementalBatch& batch,
                                   const CheckpointBatchUpload& upload) {
    const sessions::ImportedSession& session = batch.session;
    std::vector<sessions::ImportedMessage>& messages = batch.session.messages;

    Json append_body = Json::object();
    append_body["messages"] = Json::array();  // written from `messages` as it is sent
    append_body["deduplicate"] = true;
    // An append that relies on content goes without the key, and further down its messages go
    // without their external ids as well.
    if (!upload.content_dedup) {
        append_body["idempotency_key"] = upload.idempotency_key;
    }
    // The number of messages the checkpoint believes the thread holds. If the server answers the
    // append with a 409 "checkpoint_conflict", the plain append path below turns that into a full
    // replay.
    if (upload.expected_message_count) {
        append_body["expected_message_count"] = *upload.expected_message_count;
    }
    if (upload.space_id) {
        append_body["space_id"] = *upload.space_id;
    }
    set_members(append_body, upload.history_metadata);
    const std::string thread_path = "/threads/" + encode_path_segment(session.thread_id);
    const std::string append_path = thread_path + "/append";

    if (upload.create_first) {
        // Session metadata that is not an object is replaced by an empty one, since the members
        // added next need an object to go into.
        Json metadata = session.metadata.get().is_object() ? session.metadata.get() : Json::object();
        set_members(metadata, upload.history_metadata);
        set_members(metadata, upload.session_metadata);
        Json create_body = Json::object();
        create_body["thread_id"] = session.thread_id;
        create_body["title"] = session.title;
        create_body["messages"] = Json::array();  // written from `messages` as it is sent
        create_body["source"] = session.source;
        create_body["metadata"] = std::move(metadata);
        if (upload.project) {
            create_body["project"] = *upload.project;
        }
        if (upload.workspace) {
            create_body["workspace"] = *upload.workspace;
        }
        if (upload.space_id) {
            create_body["space_id"] = *upload.space_id;
        }
        ApiResult created = try_post_with_messages(client, "/threads", create_body, messages);
        create_body = Json();
        if (created.ok()) {
            // What sits between tolv and the server may answer a create for it ({} or {"ok": true}): only
            // a reply naming the thread says that the server made or found it, and the checkpoint and
            // the queued job move on nothing less. The next run sends the same batch again.
            const ThreadWriteReply reply = read_thread_write_reply(created.value());
            if (reply.thread_id != session.thread_id) {
                throw Error("/threads answered without naming the thread " + session.thread_id +
                            ": the write may not have reached the server");
            }
            return {push_outcome_from_create_reply(upload.session_id, session.thread_id, messages.size(), reply),
                    false, false, std::nullopt};
        }
        // An existing thread is the one create failure that is recovered from: the batch is
        // appended to it instead. This can happen when an earlier run made the thread but its
        // checkpoint was since reset.
        if (!is_thread_already_exists(created.error())) {
            throw ApiError(created.error());
        }
        // Kept as text so that, if the append fails too, the error tells of both attempts.
        const std::string create_failure = format_api_error(created.error());
        // Stays true when the probe is skipped, finds no thread or fails. Only a thread that was
        // read and lacks stable message ids makes it false.
        bool remote_has_ids = true;
        if (!upload.skip_legacy_probe) {
            try {
                if (const auto thread = lookup_thread(client, thread_path, {})) {
                    remote_has_ids = thread_has_stable_message_ids(*thread);
                }
            } catch (const Error&) {
                // Without an answer the thread is taken to carry ids: the append then keeps its own.
            }
        }
        // The body holds the messages' place empty; they lose their ids below, as they go out.
        const bool rewritten = apply_legacy_content_dedup(append_body, {}, remote_has_ids);
        // Either the caller already asked for content dedup or the probe has just called for it.
        // The ids must go before the append is sent, and `rewritten` is returned so that the
        // caller treats the following batches the same way.
        if (upload.content_dedup || rewritten) {
            drop_external_ids(messages);
        }
        ApiResult appended = try_post_with_messages(client, append_path, append_body, messages);
        if (!appended.ok()) {
            ApiError error = appended.error();
            error.context(create_failure + ", and appending to it failed: " + format_api_error(appended.error()));
            throw error;
        }
        PushOutcome outcome =
            push_outcome_from_append_reply(upload.session_id, session.thread_id, read_thread_write_reply(appended.value()));
        // The refused create did not deliver its metadata and the append body carries only the
        // history metadata, so the provenance follows in a call of its own, once the append has
        // succeeded.
        merge_thread_metadata(client, session.thread_id, upload.provenance ? *upload.provenance : Json::object(),
                              upload.space_id);
        // The `true` reports that an existing thread was replayed into, which makes the caller
        // leave out the expected count until the transcript's end.
        return {std::move(outcome), true, rewritten, std::nullopt};
    }

    if (upload.content_dedup) {
        drop_external_ids(messages);
    }
    ApiResult appended = try_post_with_messages(client, append_path, append_body, messages);
    if (!appended.ok()) {
        const ApiError& error = appended.error();
        // Two refusals say that the checkpoint is out of step rather than that the request failed:
        // this conflict and a missing thread. They are returned as replay reasons, while other
        // errors are thrown. The status alone is not enough, since a 409 may carry a different
        // code.
        if (error.is_status(409) && error.error_code() == std::optional<std::string>("checkpoint_conflict")) {
            return full_replay("remote_checkpoint_conflict");
        }
        if (is_thread_missing_on_append(error)) {
            return full_replay("remote_thread_missing");
        }
        throw ApiError(error);
    }
    const ThreadWriteReply reply = read_thread_write_reply(appended.value());
    if (upload.expected_message_count) {
        if (reply.append_mode != std::optional<std::string>("checkpointed")) {
            throw Error("thread append response did not ackdiredava checkpointed mode");
        }
    }
    // An append whose reply says nothing of what it added confirms nothing: no metadata follows it.
    PushOutcome outcome = push_outcome_from_append_reply(upload.session_id, session.thread_id, reply);
    merge_thread_metadata(client, session.thread_id, upload.provenance ? *upload.provenance : Json::object(),
                          upload.space_id);
    return {std::move(outcome), false, false, std::nullopt};
}

CheckpointedOutcome push_session_checkpointed(Context& context, const sessions::SessionIo& io,
                                              const CheckpointedPush& push) {
    if (push.batch_size == 0) {
        throw Error("checkpoint batch size must be greater than zero");
    }
    const ApiClient& client = context.client();
    // The key ties the progress to one session, file, Space and destination. `sink_id` is computed
    // from the base URL and the API key, so what was sent to one destination is not taken as sent
    // to another.
    const SessionCheckpointKey key{
        .source = "codex",
        .session_id = push.session_id,
        .sink_id = compute_destination_identity(client.base_url(), client.api_key()),
        .source_path = push.transcript_path,
        .space_id = push.space_id,
    };
    // The holder may have read the file before its last records were written: a run that must push
    // them waits until the holder gives the lease back, or leaves it unrenewed past the staleness
    // bound, when the wait takes it over.
    std::optional<SessionCheckpointLease> lease =
        push.wait_for_lease ? wait_for_session_checkpoint_lease(key, context.env(), context.clock())
                            : acquire_session_checkpoint_lease(key, context.env(), context.clock());
    // Not getting the lease is a normal result, not an error: the push is reported as skipped and
    // the transcript is not read.
    if (!lease) {
        CheckpointedOutcome skipped;
        skipped.push.action = PushAction::Skipped;
        skipped.push.session_id = push.session_id;
        return skipped;
    }

    std::optional<std::string> reset_reason;
    SessionCheckpoint checkpoint = new_session_checkpoint(key, kParserVersion);
    std::optional<sessions::CodexIncrementalCursor> position;
    if (auto stored = load_session_checkpoint(lease->checkpoint_path())) {
        const auto mode = sessions::codex_response_items_mode(stored->parser_mode);
        // Both tests must pass, because a compatible checkpoint with an unknown parser mode could
        // not tell the reader how to go on. Having no stored checkpoint at all is a first run and
        // gives no reset reason.
        if (checkpoint_is_compatible(*stored, key, kParserVersion) && mode) {
            checkpoint = std::move(*stored);
            // Built from `checkpoint`, since `stored` was moved from on the line before.
            position = sessions::CodexIncrementalCursor{static_cast<const sessions::SessionReadPosition&>(checkpoint),
                                                        "", *mode};
        } else {
            reset_reason = "checkpoint_incompatible";
        }
    }

    PushAction action = PushAction::Unchanged;
    // Starts at the stored count, so a run that finds nothing new still reports the thread's known
    // size.
    std::int64_t message_count = checkpoint.remote_message_count.value_or(0);
    std::int64_t messages_added = 0;
    std::uint64_t upload_batches = 0;
    bool partial_record = false;
    bool server_replay = false;

    for (;;) {
        const std::uint64_t start = position ? position->committed_offset : 0;
        auto read = sessions::read_codex_incremental(io, push.transcript_path, position, push.batch_size);
        if (auto* error = std::get_if<sessions::SessionError>(&read)) {
            throw Error(error->message);
        }
        sessions::CodexIncrementalBatch batch = std::move(std::get<sessions::CodexIncrementalBatch>(read));
        // After a reset by the reader, messages the server already has may come again, so both
        // flags are set and the batches go without ids, key or expected count. A reason recorded
        // earlier, such as "checkpoint_incompatible", is kept as the first cause.
        if (batch.reset_reason) {
            if (!reset_reason) {
                reset_reason = batch.reset_reason;
            }
            checkpoint.content_dedup_migration = true;
            checkpoint.replaying_history = true;
        }
        // A batch can move the offset on without holding any message; it is then saved without a
        // request to the server.
        const bool has_messages = !batch.session.messages.empty();
        if (has_messages) {
            // A holder whose lease was taken over must not send what the new holder will send too.
            if (!session_checkpoint_lease_is_owned(*lease)) {
                throw Error("session checkpoint worker no longer owns its lease");
            }
            // During a replay the thread may already hold more than has been sent again, so no
            // expected count is given. The idempotency key names the range: session "abc" read
            // from 0 to 4096 gives "codex:checkpoint:abc:0-4096", and the same range sent again
            // after a cut has the same key.
            CheckpointBatchUpload upload{
                .expected_message_count =
                    checkpoint.replaying_history ? std::nullopt : checkpoint.remote_message_count,
                .project = push.project_name,
                .workspace = batch.session.workspace ? batch.session.workspace : push.project_path,
                .session_metadata = push.session_metadata,
                .provenance = push.provenance,
                .idempotency_key = "codex:checkpoint:" + push.session_id + ":" + std::to_string(start) + "-" +
                                   std::to_string(batch.committed_offset),
                .session_id = push.session_id,
                .space_id = push.space_id,
                .history_metadata = push.history_metadata,
                .create_first = !checkpoint.remote_initialized,
                .content_dedup = checkpoint.content_dedup_migration,
                .skip_legacy_probe = server_replay,
            };
            const BatchOutcome outcome = push_checkpoint_batch(client, batch, upload);
            if (outcome.full_replay_reason) {
                const std::string& why = *outcome.full_replay_reason;
                // One replay from the start settles any disagreement the server can have with us; a
                // second demand means something else is wrong, and replaying again would loop.
                if (server_replay) {
                    throw Error("the server demanded a second full replay of session " + push.session_id + " (" +
                                why + ") in one push; stopping");
                }
                // Drops the progress in memory only; the stored checkpoint stays as it was until
                // the first replayed batch is saved. The next round reads from offset 0, and
                // `server_replay` makes it skip the probe of the thread's ids.
                checkpoint = new_session_checkpoint(key, kParserVersion);
                position.reset();
                message_count = 0;
                reset_reason = why;
                server_replay = true;
                continue;
            }
            checkpoint.remote_initialized = true;
            // These flags are saved with the checkpoint, so a replay cut short is carried on in
            // the same way by the next run.
            if (outcome.replayed_existing_thread) {
                checkpoint.replaying_history = true;
            }
            if (outcome.legacy_content_dedup) {
                checkpoint.content_dedup_migration = true;
            }
            ++upload_batches;
            const auto batch_messages = static_cast<std::int64_t>(batch.session.messages.size());
            // Once a batch has created the thread, the action stays Created. A create of 100
            // messages followed by an append of 20 reports Created with 120 added. An append that
            // adds nothing, as when all were duplicates, leaves the action as it was.
            if (outcome.push.action == PushAction::Created) {
                action = PushAction::Created;
                message_count = outcome.push.message_count.value_or(batch_messages);
                messages_added = saturating_add(messages_added, batch_messages);
            } else {
                const std::int64_t added = outcome.push.messages_added.value_or(0);
                messages_added = saturating_add(messages_added, added);
                message_count = outcome.push.total_messages.value_or(message_count);
                if (added > 0 && action != PushAction::Created) {
                    action = PushAction::Appended;
                }
            }
            // The next batch sends this as its expected count, unless history is being replayed.
            checkpoint.remote_message_count = message_count;
        }

        checkpoint.parser_mode = std::string(sessions::codex_parser_mode(batch.response_items));
        // The checkpoint resumes where the batch ended.
        static_cast<sessions::SessionReadPosition&>(checkpoint) = batch;
        // The whole transcript has now been gone through, so later batches return to ids, keys and
        // expected counts. The flags are cleared before the save below so that it stores them
        // cleared.
        if (batch.reached_end) {
            checkpoint.content_dedup_migration = false;
            checkpoint.replaying_history = false;
        }
        // A run that finds no messages and an unmoved offset does not write the checkpoint again.
        if (batch.committed_offset > start || has_messages) {
            save_session_checkpoint(*lease, checkpoint, context.clock());
        }
        position = batch.cursor();
        if (batch.reached_end) {
            break;
        }
        // The end was not reached and yet the offset stands still, for example at 4096 before and
        // after: the record there is not complete. Reading again at once would loop, so it is left
        // for a later run.
        if (batch.committed_offset == start) {
            partial_record = true;
            break;
        }
    }

    // `messages_added` is the sum over this run, while the message count is the size of the whole
    // thread as last known from the server's replies.
    return {{action, push.session_id, "codex-" + push.session_id, message_count, messages_added, message_count},
            upload_batches,
            checkpoint.committed_offset,
            checkpoint.observed_file_len,
            partial_record,
            std::move(reset_reason)};
}

}  // namespace tolv
