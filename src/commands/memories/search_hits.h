// Reading the reply of GET /memories/search: the derived values of one hit, the total, and the JSON
// objects that `memories search --json` prints per hit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cli/grammar/memories/search.h"
#include "core/output/json_output.h"

namespace tolv {

// The members of a reply that the outputs read. A reply that is not an object has no hits and a null
// search_metadata. Views point into the reply, which must outlive this.
struct SearchReply {
    std::span<const Json> hits;             // the memories array; none when missing or not an array
    const Json* search_metadata = nullptr;  // set by the reader: the member as received, or a JSON null
    std::int64_t total = 0;                 // see `search_total`
};

SearchReply read_search_reply(const Json& reply);

// metadata.similarity_score when a number, else relevance_score when a number, else 0.
double search_hit_score(const Json& hit);
// importance when a number, else metadata.importance when a number, else 0.5.
double search_hit_importance(const Json& hit);

// search_metadata.total_found when it is an integer that fits a signed 64-bit integer (negative
// included), else the number of hits.
std::int64_t search_total(const Json& search_metadata, std::size_t hit_count);

// id, title, content, score, importance, unit_type, labels, label_ids, source, created_at, space_id,
// and with `explain` a ranking object (final_rank = `rank`, relevance_reason, score_breakdown,
// authority_reason from metadata, null when missing). score and importance are always floats.
Json memory_search_hit_json(const Json& hit, bool explain, std::uint64_t rank);

// One hit object per element in order, ranked `offset` + index + 1, with the arguments' explain flag.
std::vector<Json> collect_memory_search_hits_json(std::span<const Json> hits, std::uint64_t offset,
                                                  const cli::MemSearchArgs& args);

}  // namespace tolv
