#pragma once

#include <string>
#include <string_view>

#include "core/output/json_output.h"

namespace tolv {

// The display name of a preview's "source" or "target" label: its "name" when that is a text, else
// `fallback_id` (the id given on the command line).
std::string label_name(const Json& reply, std::string_view side, std::string_view fallback_id);

}  // namespace tolv
