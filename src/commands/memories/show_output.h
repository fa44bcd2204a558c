// What `memories show` prints for one memory: a JSON object with --json, else a text block. A reply
// that is not an object shows every default; `id_arg` stands in for a missing id.
#pragma once

#include <string_view>

#include "core/output/json_output.h"

namespace tolv {

struct Streams;

// id, title, content, importance (a float), unit_type, source, created_at (else metadata.created_at,
// else null), labels, label_ids (as received, [] when missing), space_id ("default" when missing).
Json memory_show_json(const Json& memory, std::string_view id_arg);

// The title in bold ("Untitled" when empty), the ID, Importance and Source line, the Type line (unless
// "fact"), the Labels line (when any), the Date line, then the content between empty lines.
void print_memory_show_text(Streams& io, const Json& memory, std::string_view id_arg);

}  // namespace tolv
