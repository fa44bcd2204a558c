// What became of a session pushed into its thread (`PushOutcome`: the action taken and the counts,
// made from the server's create and append replies (decoded in thread_replies.h) and printed through
// one `to_json`); the two tests that classify a failed create or append; and the two decisions taken
// before appending into a thread that already exists: repairing an assistant-only thread's tail, and
// falling back to content de-duplication for threads written by clients that sent no message ids.
//
// Failures are `Error`s with the texts given below.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/output/json_output.h"

namespace tolv::sessions {
struct ImportedMessage;
}

namespace tolv {

class ApiError;
struct ServerMessage;
struct ServerThread;
struct ThreadWriteReply;

// What a save or a sync did with one session (or, for `Ready`, would do).
enum class PushAction : std::uint8_t { Ready, Created, Appended, Unchanged, Reconciled, Skipped, Failed };

// "ready", "created", "appended", "unchanged", "reconciled", "skipped", "failed": the "action" of
// every result.
std::string_view push_action_text(PushAction action);

// The push of one session into its thread, as the server acknowledged it.
struct PushOutcome {
    PushAction action = PushAction::Unchanged;
    std::string session_id;
    std::string thread_id;
    std::optional<std::int64_t> message_count;
    std::optional<std::int64_t> messages_added;
    std::optional<std::int64_t> total_messages;

    // Whether the thread took new messages after it existed: appended or reconciled with
    // messages_added above 0.
    bool added_messages() const;
    // {action, session_id, thread_id, message_count, messages_added, total_messages}, the counts
    // only where they are known.
    Json to_json() const;

    bool operator==(const PushOutcome&) const = default;
};

// 0 gives `Unchanged`, a positive count `Appended`; a negative one throws "thread append returned an
// invalid messages_added value: {n}".
PushAction append_action(std::int64_t messages_added);

// From an append reply: its messages_added, and its total_messages (0 when absent) as both
// message_count and total_messages. Throws "thread append response is missing messages_added".
PushOutcome push_outcome_from_append_reply(std::string_view session_id, std::string_view thread_id,
                                           const ThreadWriteReply& reply);

// From a create reply for a session of `message_count` messages whose thread id is `thread_id`: a new
// thread is `Created` with its message_count (the reply's thread.message_count, else its
// total_messages, else the length of its "messages", else `message_count`); a reply with "created"
// false (the id named an existing thread) gives the append's action with messages_added and
// total_messages, and throws "existing Thread create response is missing thread.message_count"
// without a count.
PushOutcome push_outcome_from_create_reply(std::string_view session_id, std::string_view thread_id,
                                           std::size_t message_count, const ThreadWriteReply& reply);

// A refused append whose thread the server no longer has.
bool is_thread_missing_on_append(const ApiError& error);
// A refused create whose thread id is taken.
bool is_thread_already_exists(const ApiError& error);

// The (role, content) pair two messages are matched by. Throws "thread message has no usable role"
// or "thread message has no textual content".
struct MessageMatchKey {
    std::string_view role;
    std::string_view content;
    bool operator==(const MessageMatchKey&) const = default;
};
MessageMatchKey thread_message_match_key(const ServerMessage& message);

// The body of POST /threads/{id}/reconcile-tail that puts the user turns missing from an
// assistant-only thread in their place: {matched_count 0, messages (copies of `local`),
// expected_tail_ids, preserve_existing_ids}. None when the thread has no messages, already holds a
// user turn, or `local` has none. Throws when the server's messages cannot be proven to occur, in
// order, in `local`, or lack stable ids.
std::optional<Json> plan_assistant_only_thread_repair(const ServerThread& server_thread,
                                                      std::span<const sessions::ImportedMessage> local);

// Whether any message of a thread lookup reply carries a non-blank metadata.external_id.
bool thread_has_stable_message_ids(const ServerThread& server_thread);

// When the server's thread carries no stable ids, rewrites the append body so that the server
// de-duplicates by content: its "messages" become copies of `batch` without metadata.external_id and
// its "idempotency_key" goes. Returns whether it did.
bool apply_legacy_content_dedup(Json& append_body, std::span<const Json> batch, bool thread_has_stable_ids);

}  // namespace tolv
