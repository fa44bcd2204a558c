// Lines and labels formatted from JSON items and local values for the handlers' reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

// For each member of `object` whose value is an object with "status" exactly "failed":
// "{key} ({reason})" when "reason" is a non-blank string (printed untrimmed), else the key; in the
// object's key order. Nothing for a value that is not an object.
std::vector<std::string> collect_failed_source_labels(const Json& object);

// For each of the first `max_lines` elements: "{type} ({count})", type empty and count 0 when they
// are not a string / an integer.
std::vector<std::string> format_type_counts(std::span<const Json> elements, std::size_t max_lines);

// Each inner list joined with single blanks.
std::vector<std::string> join_each_with_blank(std::span<const std::vector<std::string_view>> lists);

// How each Space ID is shown: its name from `names_by_id` (may be null); else the ID itself when it is
// not empty and has no surrounding white space; else the ID as a quoted literal (`quote_text_literal`).
std::vector<std::string> collect_space_display_names(std::span<const std::string> space_ids,
                                                     const std::map<std::string, std::string>* names_by_id);

// Appends the two-digit lower-case hex form of each of the first `max_bytes` bytes.
void push_hex_bytes(std::string& out, std::span<const std::uint8_t> bytes, std::size_t max_bytes);

}  // namespace tolv
