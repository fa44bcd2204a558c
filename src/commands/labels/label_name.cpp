/*
 * Picks the label name to show from a reply, falling back to the given id, so callers need no null
 * check.
 */
#include "commands/labels/label_name.h"

#include <nlohmann/json.hpp>

#include "core/json/json_read.h"

namespace tolv {

std::string label_name(const Json& reply, std::string_view side, std::string_view fallback_id) {
    const Json* label = json_member(reply, side);
    const auto name = label != nullptr ? json_member_text(*label, "name") : std::nullopt;
    return std::string(name.value_or(fallback_id));
}

}  // namespace tolv
