// `memories delete --dry-run`: looks each memory up and reports what a delete would remove.
#pragma once

#include <string>
#include <vector>

#include "core/api/api_client.h"

namespace tolv {

struct Streams;

// One GET /memories/{id} per id (15 s, with `query`); a failed lookup of any kind counts as "not
// found". Prints the preview object with --json, else the "Dry run" text. Changes nothing.
void preview_memory_delete(const std::vector<std::string>& ids, const QueryPairs& query, const ApiClient& client,
                           bool json, Streams& io);

}  // namespace tolv
