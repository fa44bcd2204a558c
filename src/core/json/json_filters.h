// Filters over lists of JSON items from the server's replies. Views point into the caller's items,
// which must outlive them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

// Whether the item's "scope" is a string equal to `scope` byte for byte.
bool json_scope_equals(const Json& item, std::string_view scope);
// Whether the item's "status" is exactly the string "archived".
bool json_is_archived(const Json& item);
// Keeps the items whose "scope" is a string equal to `scope` byte for byte.
void retain_scope_equal(std::vector<Json>& items, std::string_view scope);
// Removes the items whose "status" is exactly the string "archived".
void retain_non_archived(std::vector<Json>& items);
// Copies of the elements that are JSON objects.
std::vector<Json> collect_json_objects(std::span<const Json> elements);
// The items whose "installed" is the JSON boolean true.
std::vector<const Json*> filter_installed_items(std::span<const Json> items);

// Small list operations of the memory commands.

// START, START+1, ..., END; empty when END < START. The caller keeps the range small.
std::vector<std::int64_t> inclusive_range_to_vec(std::int64_t start, std::int64_t end);

// Appends the first `count` elements of `source` to `target` and drops the rest.
void extend_with_first_n(std::vector<Json>& target, std::vector<Json> source, std::size_t count);

// The keys of a JSON object in their order; none for any other value.
std::vector<std::string> collect_json_object_keys(const Json& object);

// The keys of `first` (an object), then of every object element of `elements`, then of `second` (an
// object), each in document order. A null pointer, or a value that is not an object, adds nothing.
std::vector<std::string> collect_chained_object_keys(const Json* first, std::span<const Json> elements,
                                                     const Json* second);

// Lists mapped element by element through another operation.

// Removes the member "external_id" of `metadata` when it is an object holding one; the object's last
// member takes its place.
void remove_external_id(Json& metadata);
// Copies of `values`; in each copy that is an object, its "metadata" loses "external_id"
// (`remove_external_id`).
std::vector<Json> strip_metadata_external_ids(std::span<const Json> values);

// Copies of the messages with "external_id" removed from each "metadata" object
// (`strip_metadata_external_ids`).
std::vector<Json> copy_messages_without_external_id(std::span<const Json> messages);

// The match key of each text: split at white space, the pieces joined with single blanks, ASCII
// letters lower-cased.
std::vector<std::string> collect_space_match_keys(std::span<const std::string> texts);

}  // namespace tolv
