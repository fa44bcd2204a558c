/*
 * Reshapes JSON values for requests without touching the caller's input: one function edits
 * copies, the other builds a new object from a map. Member order matters in the removal, which is
 * why it goes through a list of pairs and rebuilds the object.
 */
#include "core/records/json_transforms.h"

#include <nlohmann/json.hpp>

namespace tolv {
namespace {

// Removes `key` from `object` by moving the last member into its position.
void swap_remove(Json& object, const std::string& key) {
    std::vector<std::pair<std::string, Json>> members;
    members.reserve(object.size());
    for (auto member = object.begin(); member != object.end(); ++member) {
        members.emplace_back(member.key(), std::move(member.value()));
    }
    std::size_t index = 0;
    while (index < members.size() && members[index].first != key) {
        ++index;
    }
    if (index == members.size()) {
        return;
    }
    // With a, external_id, b, c the result is a, c, b. A key already last is just popped, which
    // avoids moving an element onto itself.
    if (index + 1 != members.size()) {
        members[index] = std::move(members.back());
    }
    members.pop_back();
    Json rebuilt = Json::object();
    for (auto& [member_key, member_value] : members) {
        rebuilt[member_key] = std::move(member_value);
    }
    object = std::move(rebuilt);
}

}  // namespace

std::vector<Json> strip_metadata_external_ids(std::span<const Json> values) {
    std::vector<Json> copies;
    copies.reserve(values.size());
    for (const auto& value : values) {
        Json copy = value;
        if (copy.is_object()) {
            const auto metadata = copy.find("metadata");
            // The key must be known to be there before the call, since swap_remove moves the
            // values out before it looks for it.
            if (metadata != copy.end() && metadata->is_object() && metadata->contains("external_id")) {
                swap_remove(*metadata, "external_id");
            }
        }
        copies.push_back(std::move(copy));
    }
    return copies;
}

Json string_map_to_json(const std::map<std::string, std::string>& map) {
    Json object = Json::object();
    for (const auto& [key, value] : map) {
        object[key] = value;
    }
    return object;
}

}  // namespace tolv
