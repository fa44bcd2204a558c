// A command's Space, as handlers and the dispatcher ask for it: which Space a command works in, from
// its --space / --space-id options, the environment or config.json, in a fixed order. An exact ID is
// used as it is; a name costs one GET /spaces and is found in the roster the server returns.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/api/space_protocol.h"
#include "core/output/json_output.h"

namespace tolv {

class ApiClient;

struct SpaceByName {
    std::string name;  // in selector form
};

struct SpaceExact {
    SpaceId id;
};

struct SpaceNone {};

// The outcome of the local step: a name still to be looked up, an exact ID, or no Space.
using SpaceSelection = std::variant<SpaceByName, SpaceExact, SpaceNone>;

// The pair of options a command selects its Space with; refusals name them.
struct SpaceOptionNames {
    std::string_view name = "--space";
    std::string_view id = "--space-id";
};

struct SpaceSelectionInputs {
    std::optional<std::string> space_option;     // --space NAME
    std::optional<std::string> space_id_option;  // --space-id ID
    std::optional<std::string> env_space;        // TOLV_SPACE (an exact ID)
    std::optional<std::string> env_space_id;     // TOLV_SPACE_ID
    std::optional<std::string> config_space;     // config `space`, trimmed and non-blank
    std::optional<std::string> config_space_id;  // config `space_id`, verbatim
    SpaceOptionNames options;
};

// First rule that applies: both options (refused), --space (by name), --space-id, TOLV_SPACE,
// TOLV_SPACE_ID, config space_id (exact), config space (by name), none. Every exact ID passes
// `space_id_new`. Makes no request; throws `Error` on a refusal.
SpaceSelection select_space(const SpaceSelectionInputs& inputs);

// The exact Space ID the command works in, or none (then the handler sends no space_id). Order:
// --space NAME / --space-id ID (not both), TOLV_SPACE, TOLV_SPACE_ID, config space_id, config space.
// A name (from --space or config `space`) costs one GET /spaces and is matched in the roster; exact
// IDs are used without a request. Environment and config are read from `client.settings()`. Throws `Error`.
// Refusals name the option pair the command used (`--to-space`/`--to-space-id` for a move target).
std::optional<std::string> resolve_space(const std::optional<std::string>& space,
                                         const std::optional<std::string>& space_id, const ApiClient& client,
                                         SpaceOptionNames options = {});

// A Space the command cannot do without (the target or the source of a move): `resolve_space` for a
// pair of which the command line gives one; no Space at all is the error "{command} needs {name
// option} or {id option}".
std::string required_space(const std::optional<std::string>& space, const std::optional<std::string>& space_id,
                           const ApiClient& client, SpaceOptionNames options, std::string_view command);

// Finding a Space by name or alias in the roster the server returns for GET /spaces: whether the
// entry's `id` or `key` (strings only) equals `name` byte for byte.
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
