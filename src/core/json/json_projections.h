// Projections of one key over lists of JSON items from the server's replies. Views point into the
// caller's items, which must outlive them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

// "entity"."id" of each item when it is a string.
std::vector<std::string> collect_entity_ids(std::span<const Json> items);
// "skill_name" of each item when it is a string.
std::vector<std::string_view> collect_skill_names(std::span<const Json> items);
// "key" of each item when it is a non-empty string (not trimmed).
std::vector<std::string> collect_key_fields(std::span<const Json> items);
// "measurement" of each case when it is a string.
std::vector<std::string_view> collect_case_measurements(std::span<const Json> cases);
// The element when it is a string; else its "name" when that key exists; else its "id" when that
// key exists; the chosen value must be a string or the element is skipped.
std::vector<std::string> collect_item_names(std::span<const Json> elements);
// The sum of "linked_count" over the items where it is a non-negative integer (saturating).
std::uint64_t sum_linked_counts(std::span<const Json> items);

}  // namespace tolv
