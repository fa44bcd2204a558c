/*
 * Builds a label's request path, refusing a blank id first. Only the id is encoded; the suffix is
 * appended as it stands, so its slashes still separate segments.
 */
#include "commands/labels/label_path.h"

#include "commands/memories/lifecycle_refusal.h"
#include "core/output/path_segment.h"
#include "core/output/unicode_text.h"

namespace tolv {

std::string checked_label_path(std::string_view label_id, std::string_view suffix, Streams& io, bool json) {
    if (is_blank(label_id)) {
        refuse_memory_command(io, json, "invalid_input", "Invalid Input", "No label ID provided");
    }
    return "/labels/" + encode_path_segment(label_id) + std::string(suffix);
}

}  // namespace tolv
