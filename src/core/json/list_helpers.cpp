/*
 * Builds small lists: an integer range, a capped append and an object's keys, with no shared
 * state.
 */
#include "core/json/list_helpers.h"

#include <nlohmann/json.hpp>

namespace tolv {

std::vector<std::int64_t> inclusive_range_to_vec(std::int64_t start, std::int64_t end) {
    std::vector<std::int64_t> values;
    if (end < start) {
        return values;
    }
    // The end test follows the push: with END at the largest int64, a `value <= end` condition
    // would never fail and ++value would overflow.
    for (std::int64_t value = start;; ++value) {
        values.push_back(value);
        if (value == end) {
            break;
        }
    }
    return values;
}

// `source` is the function's own copy, so its elements can be moved out.
void extend_with_first_n(std::vector<Json>& target, std::vector<Json> source, std::size_t count) {
    if (source.size() > count) {
        source.resize(count);
    }
    target.insert(target.end(), std::make_move_iterator(source.begin()), std::make_move_iterator(source.end()));
}

std::vector<std::string> collect_json_object_keys(const Json& object) {
    std::vector<std::string> keys;
    if (!object.is_object()) {
        return keys;
    }
    keys.reserve(object.size());
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

}  // namespace tolv
