// The flat records that `threads list`, `threads search` and `memories list` print with --json: a
// fixed set of keys in a fixed order with fixed defaults, whatever shape the server's objects have,
// so that programs and agents reading the output always see the same shape. Also the transcript
// line of one thread message.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

// A JSON array of the items, moved in rather than copied (long texts are not copied again).
Json json_array_from(std::vector<Json>&& items);

// Per thread: id, title, messages, source, created_at ("date", else "created_at"), space_id
// (default "default").
std::vector<Json> thread_list_items_json(std::span<const Json> threads);

// Per search hit: id ("thread_id", else "id"), title, message_count, matches ("total_matches",
// else "matched_messages_count"), source, space_id.
std::vector<Json> thread_search_items_json(std::span<const Json> hits);

// Per memory: id, title, content, importance (always a floating-point number), source, unit_type
// (else metadata.unit_type, else "fact"), created_at, space_id. Takes the memories: each content is
// moved into its item and each memory released as soon as its item is built.
std::vector<Json> memory_list_items_json(std::vector<Json>&& memories);

// Per message: "{role}: {content}", role "unknown" and content empty when they are not strings;
// nothing trimmed or escaped.
std::vector<std::string> format_message_lines(std::span<const Json> messages);

}  // namespace tolv
