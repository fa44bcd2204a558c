// The push of one imported agent session into its thread on the server, shared by `threads save`,
// `threads sync`, the Devin Cloud sync and the capture worker: look the thread up; create it with
// every message, or move it into the requested Space, merge metadata into it and append (the server
// skips what it already holds), or put the user turns missing from an assistant-only thread back in
// their place. Requests go one at a time through the run's client; nothing is printed and nothing
// local is written. The verbs print the result.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/api/api_client.h"
#include "core/output/json_output.h"
#include "sessions/common/imported_session.h"
#include "sync/push_results.h"
#include "sync/thread_replies.h"

namespace tolv {

struct SessionPushOptions {
    // Sent when the thread is created; an existing thread keeps its own.
    std::optional<std::string> project;
    std::optional<std::string> workspace;
    // Set last into a new thread's metadata (an object; null counts as empty).
    const Json* thread_metadata = nullptr;
    // Merged into an existing thread's metadata where it has no value yet (an object).
    const Json* merge_metadata = nullptr;
    // The id the caller found the session under: echoed in the result and part of idempotency keys.
    std::string session_id;
    // The Space the thread must end up in; none: no Space is named and nothing is moved.
    std::optional<std::string> space_id;
    // Members added to a new thread's metadata, and at the top of append and tail-repair bodies.
    const Json* sync_metadata = nullptr;
    // With a scope, messages without an id of their own get "idem:{scope}:{session_id}:{index}" as
    // their metadata.external_id, and the append carries a key naming its body:
    // "{scope}:{session_id}:{message count}:{first 16 hex digits of the SHA-256 of the body as sent
    // without the key}". The ids keep a repeated push free of duplicates; the key only makes a retry
    // of the same request safe. The create and the tail repair carry no key.
    std::optional<std::string> idempotency_scope;
};

// Created (with message_count), appended or unchanged (with the three counts), or reconciled (the
// same; see push_results.h). Takes the session so that its messages go into the request body without
// a second copy. Throws the failing request's error, or the refusals of the tail repair; what was
// sent before stays sent.
PushOutcome push_session_to_thread(const ApiClient& client, sessions::ImportedSession session,
                                   const SessionPushOptions& options);

// Sets each member of `extra` (when it is an object) in `target`: an existing member keeps its place
// and takes the value.
void set_members(Json& target, const Json* extra);

// POSTs `body` (60 s) with its member "messages" (an empty array keeping its place) standing for
// `messages`, each measured once for the body's length and written as the transport reaches it:
// neither the body's text nor the messages' JSON forms are ever held whole.
ApiResult try_post_with_messages(const ApiClient& client, std::string_view path, const Json& body,
                                 const std::vector<sessions::ImportedMessage>& messages);

// GET `path` with `query` (30 s): the reply decoded, or none when the server answers 404. Any other
// failure is thrown.
std::optional<ServerThread> lookup_thread(const ApiClient& client, std::string_view path, const QueryPairs& query);

// Best effort: POST /threads/{id}/metadata/merge {metadata, only_missing: true, space_id?} (30 s);
// nothing is sent for an empty object, and a failure is ignored.
void merge_thread_metadata(const ApiClient& client, std::string_view thread_id, const Json& metadata,
                           const std::optional<std::string>& space_id);

}  // namespace tolv
