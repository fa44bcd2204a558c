// The rule list as the `rules` handlers read it.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/api/api_error.h"
#include "core/json/json_document.h"
#include "core/output/json_output.h"

namespace tolv {

class ApiClient;

// The server's rule list, held as it came (`read`: api_error.h).
JsonDocument fetch_rule_list(const ApiClient& client, ReplyRead read = ReplyRead::Any);
// The first rule whose "id" is a string equal to `id` byte for byte; none when no rule has it. A reply
// that is no JSON object fails: a rule is written after this lookup.
std::optional<Json> fetch_rules(const ApiClient& client, std::string_view id);

}  // namespace tolv
