// Filters over lists of JSON items from the server's replies. Views point into the caller's items,
// which must outlive them.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

// Keeps the items whose "scope" is a string equal to `scope` byte for byte.
void retain_scope_equal(std::vector<Json>& items, std::string_view scope);
// Removes the items whose "status" is exactly the string "archived".
void retain_non_archived(std::vector<Json>& items);
// Copies of the elements that are JSON objects.
std::vector<Json> collect_json_objects(std::span<const Json> elements);
// The items whose "installed" is the JSON boolean true.
std::vector<const Json*> filter_installed_items(std::span<const Json> items);

}  // namespace tolv
