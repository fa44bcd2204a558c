// A Space the command cannot do without: the target or the source of a move.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/space/space_selection.h"

namespace tolv {

class ApiClient;

// `resolve_space` for a pair of which the command line gives one; no Space at all is the error
// "{command} needs {name option} or {id option}".
std::string required_space(const std::optional<std::string>& space, const std::optional<std::string>& space_id,
                           const ApiClient& client, SpaceOptionNames options, std::string_view command);

}  // namespace tolv
