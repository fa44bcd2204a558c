/*
 * Builds the request path of one relation from its id.
 */
#include "commands/memory_relations/relation_path.h"

#include "commands/memories/lifecycle_refusal.h"
#include "core/output/path_segment.h"
#include "core/output/unicode_text.h"

namespace tolv {

std::string checked_relation_path(std::string_view relation_id, Streams& io, bool json) {
    if (is_blank(relation_id)) {
        // This call must not return: nothing after it would keep a blank id out of the path.
        refuse_memory_command(io, json, "invalid_input", "Invalid Input", "No relation ID provided");
    }
    return "/memories/relations/" + encode_path_segment(relation_id);
}

}  // namespace tolv
