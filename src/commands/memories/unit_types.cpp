/*
 * Checks a unit type against the one list in the header and builds the error text from that same
 * list, so the two cannot disagree.
 */
#include "commands/memories/unit_types.h"

#include <algorithm>

#include "core/error.h"

namespace tolv {

bool is_unit_type(std::string_view value) {
    return std::find(kUnitTypes.begin(), kUnitTypes.end(), value) != kUnitTypes.end();
}

std::string unit_types_joined() {
    std::string joined;
    for (const auto type : kUnitTypes) {
        // No listed type is empty, so an empty text means the first one.
        if (!joined.empty()) {
            joined += ", ";
        }
        joined += type;
    }
    return joined;
}

void require_unit_type(std::string_view value) {
    if (!is_unit_type(value)) {
        throw Error("invalid unit type: " + std::string(value) + ". Expected one of: " + unit_types_joined());
    }
}

}  // namespace tolv
