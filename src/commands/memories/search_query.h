// The request of `memories search`: GET /memories/search with its query pairs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/grammar/memories/search.h"
#include "core/api/api_client.h"

namespace tolv {

inline constexpr const char* kMemorySearchPath = "/memories/search";
inline constexpr unsigned kMemorySearchTimeoutSeconds = 60;

// The query words joined with one blank between them; a word's own blanks stay.
std::string join_query_words(const std::vector<std::string>& words);

// The pairs in the server's order: q, limit, mode, space_id, labels..., metadata..., unit_type,
// importance_min, time_range, event_date_from, event_date_to, recorded_date_from, recorded_date_to,
// include_history, explain. space_id goes whenever a Space was resolved (the empty ID too) and
// unit_type whenever the option was given; the date filters are trimmed and left out when blank;
// flags go only as "true".
QueryPairs memory_search_query(const cli::MemSearchArgs& args, const std::optional<std::string>& space_id);

}  // namespace tolv
