// The JSON shapes of single thread messages: the view `threads show --json` prints for each message of a
// page, and the cleaned message `threads import` sends. Both make copies; the inputs are not changed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

// index, role ("unknown" when not a string), content (empty when not a string), then whichever of id,
// order_index, timestamp, created_at, updated_at the message has, copied as they are; order_index = index
// last when the message has none. Nothing else of the message is carried over.
Json indexed_message_json(const Json& message, std::uint64_t index);

// One indexed view per message of a page, in page order; the message at position i gets offset + i.
std::vector<Json> collect_indexed_messages_json(std::span<const Json> messages, std::uint64_t offset);

// {role, content, metadata (only when an object), timestamp (whenever the key is present, null included)}
// when `message` is an object whose "role" and "content" are strings; none otherwise.
std::optional<Json> normalize_import_message(const Json& message);

// The normalised form of each element, in order; elements that are refused are dropped.
std::vector<Json> collect_import_messages(std::span<const Json> messages);

// The same, taking the texts out of `messages` (an array) rather than copying them: a large file's
// messages are held once.
std::vector<Json> take_import_messages(Json& messages);

}  // namespace tolv
