/*
 * Builds the move request in two steps: one of the two selection functions describes which
 * memories to move, and move_body wraps that selection with the target Space. The "mode" text
 * tells the two selection shapes apart.
 */
#include "commands/memories/move_body.h"

#include <nlohmann/json.hpp>

namespace tolv {

Json move_ids_selection(const std::vector<std::string>& memory_ids, const std::optional<std::string>& scope_space_id) {
    Json selection = Json::object();
    selection["mode"] = "ids";
    selection["memory_ids"] = memory_ids;
    if (scope_space_id) {
        selection["source_space_id"] = *scope_space_id;
    }
    return selection;
}

Json move_space_selection(const std::string& source_space_id, const std::vector<std::string>& excluded_ids) {
    Json selection = Json::object();
    selection["mode"] = "space";
    selection["source_space_id"] = source_space_id;
    // Set before the loop so that an empty exclusion list is sent as [] and not left out.
    selection["exclude_memory_ids"] = Json::array();
    for (const auto& id : excluded_ids) {
        selection["exclude_memory_ids"].push_back(id);
    }
    return selection;
}

Json move_body(Json selection, const std::string& target_space_id) {
    Json body = Json::object();
    body["selection"] = std::move(selection);
    body["target_space_id"] = target_space_id;
    return body;
}

}  // namespace tolv
