// Which Space a command works in: from its --space / --space-id options, the environment or config.json,
// in a fixed order. An exact ID is used as it is; a name costs one GET /spaces (see resolve_space.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/api/space_protocol.h"

namespace tolv {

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

}  // namespace tolv
