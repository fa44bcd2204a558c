// Small JSON transformations used when requests are assembled.
#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

// Copies of `values`; in each copy that is an object whose "metadata" is an object, the member
// "external_id" of that metadata is removed and the metadata's last member takes its place.
std::vector<Json> strip_metadata_external_ids(std::span<const Json> values);

// A JSON object of strings, one member per entry of `map`.
Json string_map_to_json(const std::map<std::string, std::string>& map);

}  // namespace tolv
