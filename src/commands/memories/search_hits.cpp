/*
 * Reads the search reply hit by hit and builds the JSON output from what was kept.
 * fetch_search_reply hands the client a selection whose callback turns hits into records, then
 * examines the remaining reply for its shape and metadata. Each hit keeps typed values beside a
 * small raw object, from which search_output_json copies the members that must come out unchanged.
 */
#include "commands/memories/search_hits.h"

#include <nlohmann/json.hpp>

#include "core/json/bounded_json.h"
#include "core/json/json_read.h"

namespace tolv {
namespace {

// similarity_score wins over relevance_score even when it is lower or 0; one that is not a number
// is passed over as if missing.
double hit_score(const Json& hit) {
    if (const Json* metadata = json_member(hit, "metadata")) {
        if (const auto similarity = json_member_f64(*metadata, "similarity_score")) {
            return *similarity;
        }
    }
    return json_member_f64(hit, "relevance_score").value_or(0.0);
}

// Takes the hit apart, so the order matters: the record and the score are read while metadata is
// still in place, and only then are members moved out into raw.
SearchHit read_hit(Json&& hit) {
    SearchHit read;
    read.memory = read_memory_record(hit);
    read.score = hit_score(hit);
    // An importance of 0 is a value and is kept; 0.5 applies only when neither place has one.
    read.importance = read.memory.importance.value_or(read.memory.metadata_importance.value_or(0.5));
    // What the output passes through; the texts already read into the record are not kept twice.
    Json raw = Json::object();
    // A key the hit lacks is left out of raw, not stored as null; json_member_or_null supplies the
    // null on output.
    for (const char* key : {"label_ids", "created_at", "metadata"}) {
        if (hit.is_object()) {
            if (auto found = hit.find(key); found != hit.end()) {
                raw[key] = std::move(*found);
            }
        }
    }
    // Shared and const, so copying a SearchHit copies a pointer and not the JSON tree.
    read.raw = std::make_shared<const Json>(std::move(raw));
    return read;
}

// The members of a hit that a record or the output reads.
constexpr std::string_view kHitMembers[] = {"id",         "title",     "content",         "source",
                                            "importance", "metadata",  "unit_type",       "created_at",
                                            "labels",     "label_ids", "relevance_score", "space_id"};
constexpr std::string_view kReplyMembers[] = {"memories", "search_metadata"};

Json ranking_json(const Json& hit, std::uint64_t rank) {
    // A default Json is null, so a hit without metadata still gets all four ranking keys, three of
    // them null.
    static const Json kNoMetadata;
    const Json* found = json_member(hit, "metadata");
    const Json& metadata = found == nullptr ? kNoMetadata : *found;
    Json ranking = Json::object();
    ranking["final_rank"] = rank;
    ranking["relevance_reason"] = json_member_or_null(metadata, "relevance_reason");
    ranking["score_breakdown"] = json_member_or_null(metadata, "score_breakdown");
    ranking["authority_reason"] = json_member_or_null(metadata, "authority_reason");
    return ranking;
}

Json hit_json(const SearchHit& hit, bool explain, std::uint64_t rank) {
    const MemoryRecord& memory = hit.memory;
    Json item = Json::object();
    // A missing ID comes out as an empty string, unlike label_ids and created_at, which come out
    // as null.
    item["id"] = memory.id.value_or("");
    item["title"] = memory.title;
    item["content"] = memory.content;
    item["score"] = hit.score;
    item["importance"] = hit.importance;
    item["unit_type"] = memory.unit_type;
    item["labels"] = memory.labels;
    item["label_ids"] = json_member_or_null(*hit.raw, "label_ids");
    item["source"] = memory.source;
    item["created_at"] = json_member_or_null(*hit.raw, "created_at");
    item["space_id"] = memory.space_id;
    if (explain) {
        item["ranking"] = ranking_json(*hit.raw, rank);
    }
    return item;
}

}  // namespace

SearchReply fetch_search_reply(const ApiClient& client, const QueryPairs& query, unsigned timeout_seconds,
                               std::uint32_t limit) {
    SearchReply read;
    // Counts the hits past the limit too, since it serves as the total when the server gives none:
    // with limit 10 and 12 hits received, 10 are stored and the total is 12.
    std::int64_t received = 0;
    JsonSelection selection;
    selection.root_keys = kReplyMembers;
    selection.list_key = "memories";
    selection.element_keys = kHitMembers;
    selection.on_element = [&](Json&& hit) {
        ++received;
        // Hits past the limit are dropped before read_hit, so no record or raw object is built for
        // them.
        if (read.hits.size() < limit) {
            read.hits.push_back(read_hit(std::move(hit)));
        }
        return true;
    };
    // The callback fills hits and received during this call; the checks below can still discard
    // what it gathered.
    Json reply = client.get_json_selected("/memories/search", query, timeout_seconds, selection);
    Json search_metadata;
    if (reply.is_object()) {
        if (auto found = reply.find("search_metadata"); found != reply.end()) {
            search_metadata = std::move(*found);
        }
        // A "memories" member that is not an array holds no hits.
        if (auto found = reply.find("memories"); found == reply.end() || !found->is_array()) {
            // Both are reset together, or the fallback total would count hits that are no longer
            // there.
            read.hits.clear();
            received = 0;
        }
    } else {
        read.hits.clear();
        received = 0;
    }
    // Has to precede the move on the next line, which takes the content out of search_metadata. If
    // the reply had none, this is a JSON null and the total falls back to received.
    read.total = json_member_i64(search_metadata, "total_found").value_or(received);
    read.search_metadata = std::make_shared<const Json>(std::move(search_metadata));
    return read;
}

// Returns a copy, so the result does not depend on the lifetime of value. A member that is null
// and one that is missing look alike to the caller.
Json json_member_or_null(const Json& value, std::string_view key) {
    const Json* member = json_member(value, key);
    return member == nullptr ? Json() : *member;
}

Json search_output_json(std::string_view query, const SearchReply& reply, bool explain) {
    Json hits = Json::array();
    for (std::size_t index = 0; index < reply.hits.size(); ++index) {
        // Hits keep the order received and are not sorted by score, so the first one sent has rank
        // 1 even if a later one scores higher.
        hits.push_back(hit_json(reply.hits[index], explain, index + 1));
    }
    Json output = Json::object();
    output["query"] = std::string(query);
    output["total"] = reply.total;
    // The pointer is dereferenced without a check: fetch_search_reply sets it even when the
    // metadata is null, and a SearchReply built by other means must do the same.
    output["search_mode"] = json_member_or_null(*reply.search_metadata, "search_mode");
    output["memories"] = std::move(hits);
    if (explain) {
        output["search_metadata"] = *reply.search_metadata;
    }
    return output;
}

}  // namespace tolv
