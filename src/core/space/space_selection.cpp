/*
 * Picks the one source that decides the Space, with command options ahead of environment and
 * configuration, and returns at the first one present.
 */
#include "core/space/space_selection.h"

#include "core/error.h"
#include "core/space/space_names.h"

namespace tolv {

SpaceSelection select_space(const SpaceSelectionInputs& inputs) {
    if (inputs.space_option && inputs.space_id_option) {
        throw Error(std::string(inputs.options.name) + " and " + std::string(inputs.options.id) +
                    " cannot be used together");
    }
    if (inputs.space_option) {
        return SpaceByName{normalize_space_selector(*inputs.space_option, inputs.options.name, inputs.options.id)};
    }
    for (const auto* exact :
         {&inputs.space_id_option, &inputs.env_space, &inputs.env_space_id, &inputs.config_space_id}) {
        // Tests presence, not content: a variable set to the empty text still wins and selects the
        // exact empty ID, hiding every later source.
        if (*exact) {
            return SpaceExact{space_id_new(**exact)};
        }
    }
    if (inputs.config_space) {
        return SpaceByName{normalize_space_selector(*inputs.config_space)};
    }
    return SpaceNone{};
}

}  // namespace tolv
