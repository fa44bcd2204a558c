// The id that a lifecycle reply names, for the confirmation line.
#pragma once

#include <string>
#include <string_view>

#include "core/output/json_output.h"

namespace tolv {

// The reply's "memory_id" when it is a string, else its "id" when it is a string, else `fallback`.
std::string reply_memory_id(const Json& reply, std::string_view fallback);

// The reply's "id" when it is a string, else `fallback`.
std::string reply_id(const Json& reply, std::string_view fallback);

}  // namespace tolv
