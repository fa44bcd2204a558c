/*
 * Finds the active entries of a JSON array one call at a time, with the caller's `position` as the
 * only state kept between calls.
 */
#include "core/api/active_stage.h"

#include <nlohmann/json.hpp>

namespace tolv {

std::optional<Json> find_active_stage_item(const Json& items, std::size_t& position) {
    if (!items.is_array()) {
        return std::nullopt;
    }
    while (position < items.size()) {
        // Stepping on before the tests means no item is looked at twice.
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

}  // namespace tolv
