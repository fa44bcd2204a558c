// Stable external ids for messages that carry none of their own, so pushing the same session again
// creates no duplicates on the server.
#pragma once

#include <string_view>
#include <vector>

#include "sessions/common/imported_message.h"

namespace tolv::sessions {

// Every message whose metadata holds no identity (a non-blank string under "external_id",
// "source_message_id", "message_id" or "openclaw_entry_id") gets metadata.external_id
// "idem:{namespace}:{session_id}:{index}", the index being its position in `messages`. Afterwards
// every message has a metadata object (one that was something else is replaced by it).
void assign_idempotent_external_ids(std::vector<ImportedMessage>& messages, std::string_view name_space,
                                    std::string_view session_id);

}  // namespace tolv::sessions
