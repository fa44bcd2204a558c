#include "commands/memories/search_hits.h"

#include <nlohmann/json.hpp>

#include "commands/memories/memory_render.h"
#include "core/json/json_read.h"

namespace tolv {
namespace {

Json ranking_json(const Json& hit, std::uint64_t rank) {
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

}  // namespace

double search_hit_score(const Json& hit) {
    if (const Json* metadata = json_member(hit, "metadata")) {
        if (const auto similarity = json_member_f64(*metadata, "similarity_score")) {
            return *similarity;
        }
    }
    return json_member_f64(hit, "relevance_score").value_or(0.0);
}

double search_hit_importance(const Json& hit) {
    if (const auto own = json_member_f64(hit, "importance")) {
        return *own;
    }
    if (const Json* metadata = json_member(hit, "metadata")) {
        return json_member_f64(*metadata, "importance").value_or(0.5);
    }
    return 0.5;
}

std::int64_t search_total(const Json& search_metadata, std::size_t hit_count) {
    if (const auto total_found = json_member_i64(search_metadata, "total_found")) {
        return *total_found;
    }
    return static_cast<std::int64_t>(hit_count);
}

SearchReply read_search_reply(const Json& reply) {
    static const Json kNull;
    const Json* search_metadata = json_member(reply, "search_metadata");
    SearchReply read{json_optional_array(reply, "memories"), search_metadata == nullptr ? &kNull : search_metadata};
    read.total = search_total(*read.search_metadata, read.hits.size());
    return read;
}

Json memory_search_hit_json(const Json& hit, bool explain, std::uint64_t rank) {
    Json labels = Json::array();
    for (const auto name : memory_label_names(hit)) {
        labels.push_back(std::string(name));
    }
    Json item = Json::object();
    item["id"] = json_str_or_empty(hit, "id");
    item["title"] = json_str_or_empty(hit, "title");
    item["content"] = json_str_or_empty(hit, "content");
    item["score"] = search_hit_score(hit);
    item["importance"] = search_hit_importance(hit);
    item["unit_type"] = std::string(memory_unit_type(hit));
    item["labels"] = std::move(labels);
    item["label_ids"] = json_member_or_null(hit, "label_ids");
    item["source"] = json_str_or_empty(hit, "source");
    item["created_at"] = json_member_or_null(hit, "created_at");
    item["space_id"] = std::string(json_member_text(hit, "space_id").value_or("default"));
    if (explain) {
        item["ranking"] = ranking_json(hit, rank);
    }
    return item;
}

std::vector<Json> collect_memory_search_hits_json(std::span<const Json> hits, std::uint64_t offset,
                                                  const cli::MemSearchArgs& args) {
    std::vector<Json> items;
    items.reserve(hits.size());
    for (std::size_t index = 0; index < hits.size(); ++index) {
        items.push_back(memory_search_hit_json(hits[index], args.explain, offset + index + 1));
    }
    return items;
}

}  // namespace tolv
