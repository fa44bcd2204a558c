// `SessionAttachment`: one file a message carried, normalised from each application's own description
// into one JSON object with the members, in order: provider, attachment_id, filename, media_type,
// size, availability ("local_path", "host_must_upload" or "unavailable"), message_anchor {thread_id,
// message_id, attachment_index} and provider_payload (the description as stored).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"
#include "sessions/common/json_fields.h"

namespace tolv::sessions {

// `first_string_field` of the attachment, then of its members "source", "file" and "attachment".
std::optional<std::string> attachment_string_field(const Json& attachment, KeyList keys);

// The byte size under "size", "size_bytes", "sizeBytes", "byte_size" or "byteSize" (see
// `first_integer_field`), looked up in the attachment, then in its object members "source", "file"
// and "attachment".
std::optional<std::uint64_t> attachment_size(const Json& attachment);

// One attachment object per item of `value` (an array's elements, nothing for null, any other value
// as one item), in order, nothing filtered out.
std::vector<Json> collect_attachments(std::string_view provider, std::string_view thread_id,
                                      std::string_view message_id, const Json& value);

}  // namespace tolv::sessions
