// What several `threads` verbs share of the thread documents: the thread id written into a path, the
// lookup reply of GET /threads/{id} decoded once, the messages typed on the command line, the local
// file the server is asked to read, the id a new thread gets and the reason of a refused write.
//
// Replies are read leniently: a text counts only when the key holds a JSON string, a count only when
// it holds a JSON integer that fits a signed 64-bit integer; anything else counts as missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

class Clock;
class Context;

// The thread id as one URL path segment (the rule of `encode_path_segment`, "." and ".." included).
std::string encode_thread_path_segment(std::string_view id);

// "/threads/" followed by the encoded id, then `suffix` (e.g. "/append"). A blank id would address the
// listing instead, so it is refused before any request: "Invalid Input: No thread ID provided" (the
// invalid_input object with --json), exit code 1.
std::string checked_thread_path(std::string_view id, std::string_view suffix, Context& context);

// The reply of GET /threads/{id}: {"thread": {...}, "messages": [...], "total_messages": n}.
struct ThreadLookup {
    bool has_thread = false;  // the reply has a "thread" key, whatever its value
    std::optional<std::string> thread_id;  // thread.thread_id
    std::optional<std::string> title;      // thread.title
    std::optional<std::string> source;     // thread.source
    std::optional<std::string> created_at;  // thread.created_at
    std::optional<std::string> space_id;    // thread.space_id
    std::optional<std::string> top_title;   // the reply's own "title"
    std::span<const Json> messages;         // views into the reply, which must outlive the record
    std::optional<std::int64_t> total_messages;
};

ThreadLookup read_thread_lookup(const Json& reply);

// The messages of a `--messages` option: a JSON array whose elements are objects with a "role" and a
// "content" key (of any type), returned unchanged. Anything else is refused with "Invalid Messages
// JSON: {reason}" (the invalid_messages object with --json), exit code 1; the first bad element
// decides ("Message {i} must be an object", "Message {i} missing 'role' or 'content'").
std::vector<Json> parse_messages_json(std::string_view text, Context& context);

// The canonical absolute path of a file the server reads itself (links resolved), as text with bytes
// that are not UTF-8 replaced. Throws `Error` "file not found: {file}" when it cannot be made.
std::string canonical_file_path(const std::string& file, Context& context);

// "cli-{seconds}-{hex}": the wall-clock seconds since the epoch (0 before it) and the first three bytes
// of the SHA-256 digest of the title in lower-case hex.
std::string generate_thread_id(std::string_view title, const Clock& clock);

// Why the server refused a write that it answered with "success": false: its "message", else its
// "detail", else `fallback`.
std::string reply_failure_message(const Json& reply, std::string_view fallback);

}  // namespace tolv
