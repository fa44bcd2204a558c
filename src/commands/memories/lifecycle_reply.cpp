/*
 * Picks the id to confirm by trying the reply's members in turn and ending with the caller's
 * fallback.
 */
#include "commands/memories/lifecycle_reply.h"

#include "core/json/json_read.h"

namespace tolv {

std::string reply_memory_id(const Json& reply, std::string_view fallback) {
    // A memory_id that is not text, such as a number, counts as missing.
    if (auto memory_id = json_member_text(reply, "memory_id")) {
        return std::string(*memory_id);
    }
    return reply_id(reply, fallback);
}

std::string reply_id(const Json& reply, std::string_view fallback) {
    return std::string(json_member_text(reply, "id").value_or(fallback));
}

}  // namespace tolv
