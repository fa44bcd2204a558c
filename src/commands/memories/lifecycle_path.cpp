/*
 * Refuses a blank id before joining the path, so no path with an empty id segment is returned. The
 * refusal throws, so the return is reached only with a nonblank id.
 */
#include "commands/memories/lifecycle_path.h"

#include "commands/memories/lifecycle_refusal.h"
#include "core/output/path_segment.h"
#include "core/output/unicode_text.h"

namespace tolv {

std::string checked_memory_path(std::string_view id, std::string_view suffix, Streams& io, bool json) {
    if (is_blank(id)) {
        refuse_memory_command(io, json, "invalid_input", "Invalid Input", "No memory ID provided");
    }
    return "/memories/" + encode_path_segment(id) + std::string(suffix);
}

}  // namespace tolv
