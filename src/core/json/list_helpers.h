// Small list operations of the memory commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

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

}  // namespace tolv
