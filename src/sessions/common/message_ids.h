// Stable external ids for messages that carry none of their own, so pushing the same session again
// creates no duplicates on the server.
#pragma once

#include <string_view>
#include <vector>

#include "core/output/json_output.h"

namespace tolv::sessions {

// A copy of `messages` in which every object without an identity (a non-blank string under
// "external_id", "source_message_id", "message_id" or "openclaw_entry_id", at the top or in
// "metadata") gets metadata.external_id "idem:{namespace}:{session_id}:{index}", the index being its
// position in `messages`. Every object of the result has a "metadata" object; entries that are no
// objects are left out (their positions still count).
std::vector<Json> assign_idempotent_external_ids(const std::vector<Json>& messages, std::string_view name_space,
                                                 std::string_view session_id);
// The same on `messages` itself, so that a long session is never held twice.
void assign_idempotent_external_ids_in_place(std::vector<Json>& messages, std::string_view name_space,
                                             std::string_view session_id);

}  // namespace tolv::sessions
