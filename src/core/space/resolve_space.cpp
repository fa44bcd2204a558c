#include "core/space/resolve_space.h"

#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/config/cli_config.h"
#include "core/config/connection_settings.h"
#include "core/env.h"
#include "core/space/space_roster.h"
#include "core/space/space_selection.h"

namespace tolv {

std::optional<std::string> resolve_space(const std::optional<std::string>& space,
                                         const std::optional<std::string>& space_id, const ApiClient& client,
                                         SpaceOptionNames options) {
    const Env& env = client.env();
    const ConfigSpaceKeys config = resolve_space_from_config(read_cli_config(env));
    SpaceSelection selection =
        select_space({space, space_id, env.get("TOLV_SPACE"), env.get("TOLV_SPACE_ID"), config.space, config.space_id,
                      options});
    if (auto* exact = std::get_if<SpaceExact>(&selection)) {
        return exact->id.str();
    }
    if (auto* by_name = std::get_if<SpaceByName>(&selection)) {
        const Json roster = client.get_json("/spaces", {}, kSpaceRosterTimeoutSeconds);
        return lookup_space_id_in_roster(roster, by_name->name);
    }
    return std::nullopt;
}

}  // namespace tolv
