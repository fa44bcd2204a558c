// How the `spaces` verbs name a space: a command line's reference or exact ID made into one Space ID,
// the shared spaces of create and update made into IDs, the URL path segment of a Space ID, and the
// lookup of a text in the roster the server returns.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

class ApiClient;

// The Space ID of a positional reference (resolved like --space) or an exact ID (like --space-id).
// Errors of the resolution pass unchanged; no Space at all is "Space reference was omitted".
std::string require_space_id(const ApiClient& client, const std::optional<std::string>& reference,
                             const std::optional<std::string>& space_id);

// The IDs of the --share-with names (one roster request each, in order), then the --share-with-id
// values as typed; duplicates kept.
std::vector<std::string> resolve_shared_space_ids(const ApiClient& client, const std::vector<std::string>& names,
                                                  const std::vector<std::string>& exact_ids);

// The segment of /spaces/{segment}. The hosted server takes a percent-encoded SpaceReference of kind
// "id"; every other server the plainly encoded ID, where the empty ID is refused. Costs
// GET /capabilities once per run.
std::string space_path_segment(const ApiClient& client, const std::string& space_id);

// The roster entry that `text` names: an exact id or key first, then a name, then an alias, each pass
// in roster order, the first match winning. Names and aliases compare by `space_match_key`.
std::optional<Json> find_space_in_roster(const Json& roster, std::string_view text);

// A Space ID for a command line printed to be pasted, in the form --space-id="...": quotation marks
// and backslashes escaped as in messages, and "$" and "`" escaped too so that a shell reading the
// double-quoted word never runs part of an ID.
std::string quote_space_id_for_command(std::string_view id);

// White space runs collapsed to one blank, ends trimmed, ASCII capitals lower-cased (other letters
// kept as they are).
std::string space_match_key(std::string_view text);

}  // namespace tolv
