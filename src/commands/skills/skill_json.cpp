/*
 * Walks a JSON array one match at a time, with a cursor the caller keeps between calls, and builds
 * a JSON object from a string map.
 */
#include "commands/skills/skill_json.h"

#include <nlohmann/json.hpp>

namespace tolv {

std::optional<Json> find_active_stage_item(const Json& items, std::size_t& position) {
    if (!items.is_array()) {
        return std::nullopt;
    }
    while (position < items.size()) {
        // The cursor moves before the checks, so an item that is skipped or returned is not looked
        // at again on the next call.
        const Json& item = items[position++];
        if (!item.is_object()) {
            continue;
        }
        auto stage = item.find("stage");
        if (stage != item.end() && stage->is_string() && stage->get_ref<const std::string&>() == "active") {
            return item;
        }
    }
    return std::nullopt;
}

Json string_map_to_json(const std::map<std::string, std::string>& map) {
    Json object = Json::object();
    for (const auto& [key, value] : map) {
        object[key] = value;
    }
    return object;
}

}  // namespace tolv
