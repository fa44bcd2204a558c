// JSON pieces of the skill commands: the active items of a page of skills, which the projection of
// skills into the agent hosts' folders walks, and the files object of a skill upload.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "core/output/json_output.h"

namespace tolv {

// From `position` on, the next item of the array `items` whose "stage" is the string "active" (a copy);
// `position` then points past it. None when the list is exhausted.
std::optional<Json> find_active_stage_item(const Json& items, std::size_t& position);

// A JSON object of strings, one member per entry of `map`.
Json string_map_to_json(const std::map<std::string, std::string>& map);

}  // namespace tolv
