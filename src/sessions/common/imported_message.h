// `ImportedMessage`: one message of an imported session, a JSON object with the members "role",
// "content", "timestamp" and, when the reader gave one, "metadata", in that order. While a session is
// inside the importers a message may also carry "_scaffold": true (prompt scaffolding the application
// injected); the finishing step drops or unmarks those.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"

namespace tolv::sessions {

// The one timestamp form of every message: a number (of any magnitude) or a numeric text becomes the
// civil UTC text of its whole second; any other text is kept trimmed; blank texts and every other
// value give null.
Json normalize_json_timestamp(const Json& value);

Json build_message_json(std::string_view role, std::string_view content, const Json& timestamp);
Json build_message_json(std::string_view role, std::string_view content, const Json& timestamp, Json metadata);

// Sets "_scaffold": true on a message object (a value that is no object is left alone).
void mark_scaffold(Json& message);

// Removes, in place and keeping the order of the rest, every message whose "_scaffold" is the boolean
// true.
void drop_scaffold_messages(std::vector<Json>& messages);

// The epoch seconds of a time value: a date-time text (trimmed), or a number of unknown unit read by
// its magnitude; none for anything else.
std::optional<double> json_epoch_seconds(const Json& value);

// The epoch seconds of every message whose "timestamp" gives one (a date-time text, or a number by
// its magnitude), in message order.
std::vector<double> collect_message_epoch_seconds(const std::vector<Json>& messages);

}  // namespace tolv::sessions
