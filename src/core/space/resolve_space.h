// A command's Space, as handlers and the dispatcher ask for it.
#pragma once

#include <optional>
#include <string>

#include "core/space/space_selection.h"

namespace tolv {

class ApiClient;

// The exact Space ID the command works in, or none (then the handler sends no space_id). Order:
// --space NAME / --space-id ID (not both), TOLV_SPACE, TOLV_SPACE_ID, config space_id, config space.
// A name (from --space or config `space`) costs one GET /spaces and is matched in the roster; exact
// IDs are used without a request. Environment and config are read from `client.settings()`. Throws `Error`.
// Refusals name the option pair the command used (`--to-space`/`--to-space-id` for a move target).
std::optional<std::string> resolve_space(const std::optional<std::string>& space,
                                         const std::optional<std::string>& space_id, const ApiClient& client,
                                         SpaceOptionNames options = {});

}  // namespace tolv
