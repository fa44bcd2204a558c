// One memory as `memories search`, `show` and `list` read it from a reply: decoded once into a record
// where the reply arrives, leniently (a member of another type than expected counts as missing), so
// that printers take the record and never look a key up again. Also the unit types a memory can have.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

// The texts joined with ", " (an empty one still gets its separator).
template <class Texts>
std::string join_with_commas(const Texts& texts) {
    std::string joined;
    bool first = true;
    for (const auto& text : texts) {
        if (!first) {
            joined += ", ";
        }
        first = false;
        joined += text;
    }
    return joined;
}

inline constexpr std::array<std::string_view, 8> kUnitTypes = {
    "fact", "preference", "decision", "plan", "procedure", "learning", "context", "event",
};

// Shown for a memory that carries no unit type.
inline constexpr std::string_view kDefaultUnitType = "fact";

// Exactly one of the unit types: case counts, blanks are not trimmed.
bool is_unit_type(std::string_view value);
// The unit types joined with ", ", in the order of `kUnitTypes`.
std::string unit_types_joined();
// Throws `Error` "invalid unit type: {value}. Expected one of: {unit types}" unless `value` is one.
void require_unit_type(std::string_view value);

struct MemoryRecord {
    std::optional<std::string> id;  // when a text
    std::string title;              // "" when missing or not a text; likewise content and source
    std::string content;
    std::string source;
    std::optional<double> importance;           // when a number
    std::optional<double> metadata_importance;  // metadata.importance when a number
    std::string unit_type;                      // unit_type, else metadata.unit_type, else "fact"; "" is kept
    std::optional<std::string> created_at;      // when a text, even an empty one
    std::optional<std::string> metadata_created_at;
    // The string elements of labels when it is an array (an empty array gives none), else those of
    // label_ids each without a leading "label_", else none.
    std::vector<std::string> labels;
    std::string space_id;  // "default" when missing

    // created_at, else metadata.created_at.
    std::optional<std::string_view> created_at_or_metadata() const;
};

// A value that is not an object reads as a record of defaults.
MemoryRecord read_memory_record(const Json& memory);

// A date column or line: the first 10 characters of a non-empty text, else "-".
std::string memory_date_text(std::optional<std::string_view> created_at);

}  // namespace tolv
