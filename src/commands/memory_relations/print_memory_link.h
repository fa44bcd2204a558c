#pragma once

#include "core/output/json_output.h"

namespace tolv {

struct Streams;

// The text block of one memory link on stdout:
//   Memory Link: {source_memory_id} --{relation_type}--> {target_memory_id}
//     {reason}            (only a nonempty text reason)
//     relation id: {id}   (only when "id" is a text, even an empty one)
void print_memory_link(const Streams& io, const Json& relation);

}  // namespace tolv
