/*
 * Produces new lists from JSON values and texts, one result for each input at the same index,
 * leaving the inputs untouched. For JSON values, each is copied first, and "external_id" is then
 * taken out of the copy's "metadata" by rebuilding that object with its last member in the gap.
 * For texts, white space is normalised and ASCII case folded, so that spellings differing only in
 * those compare equal.
 */
#include "core/json/json_mappings.h"

#include <nlohmann/json.hpp>

#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// Removes `key` from `object` by moving the last member into its position.
void swap_remove(Json& object, const std::string& key) {
    if (!object.contains(key)) {
        return;
    }
    std::vector<std::pair<std::string, Json>> members;
    members.reserve(object.size());
    for (auto member = object.begin(); member != object.end(); ++member) {
        members.emplace_back(member.key(), std::move(member.value()));
    }
    std::size_t index = 0;
    // Ends without a bounds check because `key` is known to be present here.
    while (members[index].first != key) {
        ++index;
    }
    if (index + 1 != members.size()) {
        members[index] = std::move(members.back());
    }
    members.pop_back();
    Json rebuilt = Json::object();
    // Inserting in vector order is what carries the moved member's new position into the rebuilt
    // object.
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
            // `find` gives `end()` when there is no "metadata", so that is tested before the
            // iterator is dereferenced.
            if (metadata != copy.end() && metadata->is_object() && metadata->contains("external_id")) {
                swap_remove(*metadata, "external_id");
            }
        }
        copies.push_back(std::move(copy));
    }
    return copies;
}

std::vector<Json> copy_messages_without_external_id(std::span<const Json> messages) {
    return strip_metadata_external_ids(messages);
}

std::vector<std::string> collect_space_match_keys(std::span<const std::string> texts) {
    std::vector<std::string> keys;
    keys.reserve(texts.size());
    for (const auto& text : texts) {
        std::string key;
        for (const auto piece : split_white_space(text)) {
            if (!key.empty()) {
                key += ' ';
            }
            key += piece;
        }
        for (auto& c : key) {
            // Bytes of multi-byte UTF-8 characters lie outside this range and stay as they are;
            // 'C' becomes 'c'.
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

}  // namespace tolv
