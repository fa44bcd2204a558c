// The rule list as the `rules` handlers read it.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

class ApiClient;

// The object elements of the server's "rules" array, in its order.
std::vector<Json> fetch_all_rules(const ApiClient& client);
// The first rule whose "id" is a string equal to `id` byte for byte; none when no rule has it.
std::optional<Json> fetch_rules(const ApiClient& client, std::string_view id);

}  // namespace tolv
