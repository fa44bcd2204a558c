// The members of one memory that `memories search`, `list` and `show` read with the same fallbacks.
// A member of another type than expected counts as missing; views point into the caller's JSON.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

// The member `key` of `value` exactly as received; JSON null when missing or when `value` is not an
// object.
Json json_member_or_null(const Json& value, std::string_view key);

// unit_type when a text, else metadata.unit_type when a text, else "fact". An empty text is kept.
std::string_view memory_unit_type(const Json& memory);

// created_at when a text (even an empty one), else metadata.created_at when a text, else none.
std::optional<std::string_view> memory_created_at(const Json& memory);

// The label names of a memory: the string elements of labels when it is an array (an empty array
// gives none), else those of label_ids each without a leading "label_", else none.
std::vector<std::string_view> memory_label_names(const Json& memory);

// A date column or line: the first 10 characters of a non-empty text, else "-".
std::string memory_date_text(std::optional<std::string_view> created_at);

}  // namespace tolv
