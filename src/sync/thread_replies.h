// The server's replies to the thread requests of a session push, each decoded once where it arrives
// into what the push goes on to use, so that the rest of sync works on records rather than reading
// members by key at every decision.
//
// Replies are read leniently: a text counts only when the member holds a JSON string, a count only
// when it holds a JSON integer that fits a signed 64-bit integer; anything else counts as missing
// (what a missing member means is for the push to decide). Decoding never throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

// One message of a thread as the server holds it (an element that is no object has none of these).
struct ServerMessage {
    std::optional<std::string> id;
    std::optional<std::string> role;
    std::optional<std::string> content;
    std::optional<std::string> external_id;  // metadata.external_id
};

// The reply of GET /threads/{id}: {"thread": {...}, "messages": [...], ...}.
struct ServerThread {
    // thread.space_id trimmed of Unicode white space; none when absent, not a string or blank.
    std::optional<std::string> space_id;
    // The elements of "messages" when it is an array.
    std::vector<ServerMessage> messages;
};

// Takes the reply apart: its texts are moved into the record.
ServerThread read_server_thread(Json reply);

// The Space the looked-up thread is in: its space_id. Throws `Error` "thread lookup response is
// missing canonical space_id" without one.
const std::string& thread_space_id_from_lookup(const ServerThread& lookup);

// The reply of a thread write: POST /threads, /threads/{id}/append or /threads/{id}/reconcile-tail.
struct ThreadWriteReply {
    // False only when "created" is the JSON boolean false (a create that met an existing thread).
    bool created = true;
    // The length of "messages" when it is an array.
    std::optional<std::size_t> stored_messages;
    // thread.thread_id: the thread a create made or found, as the server names it.
    std::optional<std::string> thread_id;
    std::optional<std::int64_t> thread_message_count;  // thread.message_count
    std::optional<std::int64_t> total_messages;
    std::optional<std::int64_t> messages_added;
    std::optional<std::string> append_mode;
};

ThreadWriteReply read_thread_write_reply(const Json& reply);

}  // namespace tolv
