/*
 * The list form sends each text through space_id_new, whose NUL check runs before the private
 * constructor is reached, so one bad text throws and no partial list is returned.
 */
#include "core/space/space_id.h"

namespace tolv {

SpaceProtocolError::SpaceProtocolError() : Error("Space ID must not contain NUL characters") {}

SpaceId space_id_new(std::string value) {
    if (value.find('\0') != std::string::npos) {
        throw SpaceProtocolError();
    }
    return SpaceId(std::move(value));
}

std::vector<SpaceId> space_ids_new(std::vector<std::string> values) {
    std::vector<SpaceId> ids;
    ids.reserve(values.size());
    for (auto& value : values) {
        ids.push_back(space_id_new(std::move(value)));
    }
    return ids;
}

}  // namespace tolv
