/*
 * Turns the parsed revise arguments into JSON. The apply body is built from the revision body, so
 * preview and apply carry the same keys and values and differ only in the plan id.
 */
#include "commands/memories/evolves_request.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// An option given as empty text stays the string ""; only a missing one becomes null.
Json text_or_null(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

}  // namespace

std::string wire_decision(std::string_view decision) {
    std::string wire(decision);
    std::replace(wire.begin(), wire.end(), '-', '_');
    return wire;
}

Json evolves_revision_body(const cli::MemEvolvesReviseArgs& args) {
    Json body = Json::object();
    // Set before the loop so that the key holds an array even with no ids.
    body["memory_ids"] = Json::array();
    for (const auto& id : args.memory_ids) {
        body["memory_ids"].push_back(id);
    }
    body["decision"] = wire_decision(args.decision);
    body["authoritative_memory_id"] = text_or_null(args.authoritative);
    body["keep_both_relation"] = text_or_null(args.relation);
    body["reason"] = text_or_null(args.reason);
    return body;
}

Json evolves_apply_body(const cli::MemEvolvesReviseArgs& args, std::string_view plan_id) {
    Json body = evolves_revision_body(args);
    body["plan_id"] = std::string(trim_white_space(plan_id));
    return body;
}

}  // namespace tolv
