// Finding a Space by name or alias in the roster the server returns for GET /spaces.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

// Whether the entry's `id` or `key` (strings only) equals `name` byte for byte.
bool roster_entry_matches_id_or_key(const Json& entry, std::string_view name);

// Whether the entry's `name`, or one of its string `aliases`, has the lookup key `key`.
bool roster_entry_matches_name_or_alias(const Json& entry, std::string_view key);

// The entries accepted by the two tests, in roster order, not copied.
std::vector<const Json*> collect_roster_id_matches(const Json& entries, std::string_view name);
std::vector<const Json*> collect_roster_name_matches(const Json& entries, std::string_view key);

// The `id` of the one entry matching `name` (in selector form): exact id/key matches first, then
// names and aliases by lookup key. Throws `Error` with "Space roster response did not contain a spaces
// array", "Matched Space roster entry did not contain a string id", "Unknown Space name or alias: "..."" or
// "Space reference "..." is ambiguous"; a matched entry without a string id fails with `no_id_message`.
std::string lookup_space_id_in_roster(
    const Json& reply, std::string_view name,
    std::string_view no_id_message = "Matched Space roster entry did not contain a string id");

}  // namespace tolv
