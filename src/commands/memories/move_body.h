// The request body that `memories move` sends, the same to the preview and to the move.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

// {"mode": "ids", "memory_ids": [...], "source_space_id": scope (only with a scope Space)}.
Json move_ids_selection(const std::vector<std::string>& memory_ids, const std::optional<std::string>& scope_space_id);
// {"mode": "space", "source_space_id": ..., "exclude_memory_ids": [...] (always present)}.
Json move_space_selection(const std::string& source_space_id, const std::vector<std::string>& excluded_ids);
// {"selection": ..., "target_space_id": ...}.
Json move_body(Json selection, const std::string& target_space_id);

}  // namespace tolv
