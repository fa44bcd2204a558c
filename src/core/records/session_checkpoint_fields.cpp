/*
 * Finds a key's position by an exact, case-sensitive scan of the name table: "version" gives 0,
 * "replaying_history" 19.
 */
#include "core/records/session_checkpoint_fields.h"

namespace tolv {

std::optional<std::size_t> session_checkpoint_field_from_name(std::string_view key) {
    for (std::size_t index = 0; index < kSessionCheckpointFieldNames.size(); ++index) {
        if (kSessionCheckpointFieldNames[index] == key) {
            return index;
        }
    }
    return std::nullopt;
}

}  // namespace tolv
