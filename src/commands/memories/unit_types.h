// The unit types a memory can have. The one list the memory commands check values against and show in
// their messages; its order is the order of those messages.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tolv {

inline constexpr std::array<std::string_view, 8> kUnitTypes = {
    "fact", "preference", "decision", "plan", "procedure", "learning", "context", "event",
};

// Shown for a memory that carries no unit type.
inline constexpr std::string_view kDefaultUnitType = "fact";

// Exactly one of the unit types: case counts, blanks are not trimmed.
bool is_unit_type(std::string_view value);

// The unit types joined with ", ".
std::string unit_types_joined();

// Throws `Error` "invalid unit type: {value}. Expected one of: {unit types}" unless `value` is one.
void require_unit_type(std::string_view value);

}  // namespace tolv
