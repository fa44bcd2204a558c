// String lists from JSON arrays: the string elements, other elements skipped without a message.
// Views point into the caller's JSON, which must outlive them. Trimming removes Unicode white space.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

std::vector<std::string> collect_json_strings(std::span<const Json> elements);
std::vector<std::string_view> collect_json_str_refs(std::span<const Json> elements);
// For an optional array (see `json_optional_array`).
std::vector<std::string_view> collect_str_items(std::span<const Json> elements);
// The string elements of one array, or of two read one after the other.
std::vector<std::string> collect_strings_flat(std::span<const Json> first, std::span<const Json> second = {});
// Each string element trimmed; blank ones dropped.
std::vector<std::string> collect_trimmed_json_strings(std::span<const Json> elements);
std::vector<std::string_view> collect_trimmed_json_str_refs(std::span<const Json> elements);
// String elements that are not blank, untrimmed.
std::vector<std::string> collect_nonblank_json_strings(std::span<const Json> elements);
// The object's "tags" for display: the string elements that are not blank, untrimmed, joined by ", ".
std::string joined_tags(const Json& object);
// String elements of one array (or two, one after the other), each without a leading "label_".
std::vector<std::string_view> strip_label_prefixes(std::span<const Json> first, std::span<const Json> second = {});
// Every element as text: a string as itself, anything else as its compact JSON text.
std::vector<std::string> collect_json_value_texts(std::span<const Json> elements);

}  // namespace tolv
