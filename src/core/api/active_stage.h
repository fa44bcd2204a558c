// Walking the active items of a page of skills.
#pragma once

#include <cstddef>
#include <optional>

#include "core/output/json_output.h"

namespace tolv {

// From `position` on, the next item of the array `items` whose "stage" is the string "active" (a copy);
// `position` then points past it. None when the list is exhausted.
std::optional<Json> find_active_stage_item(const Json& items, std::size_t& position);

}  // namespace tolv
