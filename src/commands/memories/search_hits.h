// The reply of GET /memories/search, decoded once where it arrives: a record per hit, the total, and
// the members that `--json` passes through exactly as the server sent them.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "commands/memories/memory_render.h"
#include "core/api/api_client.h"
#include "core/output/json_output.h"

namespace tolv {

struct SearchHit {
    MemoryRecord memory;
    double score = 0.0;         // metadata.similarity_score when a number, else relevance_score, else 0
    double importance = 0.5;    // importance when a number, else metadata.importance, else 0.5
    // The members of the hit passed through unchanged (label_ids, created_at, metadata), as received.
    std::shared_ptr<const Json> raw;
};

// A reply that is not an object has no hits and a null search_metadata.
struct SearchReply {
    // The memories array, at most as many as asked for; none when missing or not an array.
    std::vector<SearchHit> hits;
    std::shared_ptr<const Json> search_metadata;  // the member as received, or a JSON null
    // search_metadata.total_found when it is an integer that fits a signed 64-bit integer (negative
    // included), else the number of hits the reply held.
    std::int64_t total = 0;
};

// GET /memories/search with the query pairs: each hit read into its record as it arrives, only the
// members shown kept, no more than `limit` hits.
SearchReply fetch_search_reply(const ApiClient& client, const QueryPairs& query, unsigned timeout_seconds,
                               std::uint32_t limit);

// The member `key` of `value` exactly as received; JSON null when missing or when `value` is not an
// object.
Json json_member_or_null(const Json& value, std::string_view key);

// What `memories search --json` prints: query, total, search_mode (null when missing), memories, and
// with `explain` search_metadata exactly as received. Each hit: id, title, content, score, importance
// (both always floats), unit_type, labels, label_ids and created_at (as received, null when missing),
// source, space_id, and with `explain` a ranking object (final_rank from 1 in reply order,
// relevance_reason, score_breakdown and authority_reason from the hit's metadata, null when missing).
Json search_output_json(std::string_view query, const SearchReply& reply, bool explain);

}  // namespace tolv
