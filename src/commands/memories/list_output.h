// What `memories list` prints: one JSON object with --json, else the memory table and its counts.
#pragma once

#include "commands/memories/list_pages.h"
#include "core/output/json_output.h"

namespace tolv {

struct Streams;

// memories (agent-facing list items), total (the server's total, else the number returned), returned.
Json memory_list_output_json(const MemoryListing& listing);

// "No memories found." when there are none; else an empty line, the table (ID, TITLE, IMP, TYPE,
// SOURCE, DATE), "Showing {returned} of {total}" when the server's total is larger, and an empty line.
void print_memory_list_text(Streams& io, const MemoryListing& listing);

}  // namespace tolv
