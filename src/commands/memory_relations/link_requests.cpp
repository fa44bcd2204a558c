/*
 * Builds the bodies and query pairs for the link commands from their parsed options, without
 * sending anything. A create body names every field and uses null for what is absent, while an
 * update body names only the fields to change.
 */
#include "commands/memory_relations/link_requests.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace tolv {
namespace {

// JSON has no form for NaN or infinity, so such a number is sent as null.
Json finite_or_null(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

}  // namespace

Json link_create_body(const cli::MemLinkAddArgs& args, const std::optional<std::string>& space_id) {
    Json body = Json::object();
    body["target_memory_id"] = args.target_id;
    body["relation_type"] = args.relation_type;
    body["reason"] = args.reason ? Json(*args.reason) : Json(nullptr);
    body["strength"] = finite_or_null(args.strength);
    body["confidence"] = finite_or_null(args.confidence);
    body["bidirectional"] = args.bidirectional;
    // A new link is active unless the user marked it as suggested.
    body["status"] = args.suggested ? "suggested" : "active";
    body["source"] = "cli";
    body["space_id"] = space_id ? Json(*space_id) : Json(nullptr);
    return body;
}

Json link_update_body(const cli::MemLinkUpdateArgs& args) {
    Json body = Json::object();
    if (args.relation_type) {
        body["relation_type"] = *args.relation_type;
    }
    // Tests whether the option was given, not its text, so an empty reason is sent as "".
    if (args.reason) {
        body["reason"] = *args.reason;
    }
    if (args.strength) {
        body["strength"] = finite_or_null(*args.strength);
    }
    if (args.confidence) {
        body["confidence"] = finite_or_null(*args.confidence);
    }
    if (args.status) {
        body["status"] = *args.status;
    }
    return body;
}

QueryPairs link_list_query(const cli::MemLinkListArgs& args, const std::optional<std::string>& space_id) {
    QueryPairs query = {{"direction", args.direction}, {"status", args.status}, {"limit", std::to_string(args.limit)}};
    // The key sent is "types", though the value is the single relation type of the option.
    if (args.relation_type) {
        query.emplace_back("types", *args.relation_type);
    }
    if (space_id) {
        query.emplace_back("space_id", *space_id);
    }
    return query;
}

}  // namespace tolv
