// Operations over lists of JSON items: filters, small list helpers and element-wise mappings.
#include "core/json/json_filters.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/json/json_read.h"
#include "core/output/ascii_case.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// An item for which `json_member_text` gives no text fails the test even when `expected` is empty.
bool text_is(const Json& item, std::string_view key, std::string_view expected) {
    const auto text = json_member_text(item, key);
    return text && *text == expected;
}

// The result holds addresses inside `items`, in their order, and nothing is copied. It goes stale
// if the caller's storage moves, for example when the vector behind the span grows.
template <class Predicate>
std::vector<const Json*> filter_views(std::span<const Json> items, Predicate keep) {
    std::vector<const Json*> kept;
    // Bound by reference because its address is kept; a by-value `item` would leave dangling
    // pointers.
    for (const auto& item : items) {
        if (keep(item)) {
            kept.push_back(&item);
        }
    }
    return kept;
}

}  // namespace

bool json_scope_equals(const Json& item, std::string_view scope) {
    return text_is(item, "scope", scope);
}

// The match is case-sensitive. An item without a text "status" counts as not archived, so
// `retain_non_archived` keeps it.
bool json_is_archived(const Json& item) {
    return text_is(item, "status", "archived");
}

void retain_scope_equal(std::vector<Json>& items, std::string_view scope) {
    // The predicate is negated because `erase_if` names what goes; items without a text "scope" go
    // too. The survivors keep their order.
    std::erase_if(items, [scope](const Json& item) { return !json_scope_equals(item, scope); });
}

void retain_non_archived(std::vector<Json>& items) {
    std::erase_if(items, json_is_archived);
}

std::vector<Json> collect_json_objects(std::span<const Json> elements) {
    std::vector<Json> objects;
    for (const auto& element : elements) {
        if (element.is_object()) {
            objects.push_back(element);
        }
    }
    return objects;
}

std::vector<const Json*> filter_installed_items(std::span<const Json> items) {
    return filter_views(items, [](const Json& item) {
        const Json* installed = json_member(item, "installed");
        // The type is tested before `get<bool>`, which throws on a value of another type. A number
        // 1 or a string "true" therefore leaves the item out.
        return installed != nullptr && installed->is_boolean() && installed->get<bool>();
    });
}

std::vector<std::int64_t> inclusive_range_to_vec(std::int64_t start, std::int64_t end) {
    std::vector<std::int64_t> values;
    if (end < start) {
        return values;
    }
    // The end is tested after the push and before the increment, so an `end` of the largest int64
    // stops without overflow. From 3 to 5 this pushes 3, 4, 5 and breaks; equal bounds give one
    // value.
    for (std::int64_t value = start;; ++value) {
        values.push_back(value);
        if (value == end) {
            break;
        }
    }
    return values;
}

void extend_with_first_n(std::vector<Json>& target, std::vector<Json> source, std::size_t count) {
    // Only a longer `source` is cut, so a `count` beyond its size appends everything and never
    // pads with nulls.
    if (source.size() > count) {
        source.resize(count);
    }
    target.insert(target.end(), std::make_move_iterator(source.begin()), std::make_move_iterator(source.end()));
}

std::vector<std::string> collect_chained_object_keys(const Json* first, std::span<const Json> elements,
                                                     const Json* second) {
    // Keys are not deduplicated: one present in both `first` and `second` is listed twice.
    std::vector<std::string> keys;
    const auto add = [&keys](const Json& object) {
        // Needed because `items()` also walks arrays, where it would give the indexes "0", "1" as
        // keys.
        if (object.is_object()) {
            for (const auto& [key, value] : object.items()) {
                keys.push_back(key);
            }
        }
    };
    if (first != nullptr) {
        add(*first);
    }
    for (const auto& element : elements) {
        add(element);
    }
    if (second != nullptr) {
        add(*second);
    }
    return keys;
}

std::vector<std::string> collect_json_object_keys(const Json& object) {
    return collect_chained_object_keys(&object, {}, nullptr);
}

namespace {

// Removes `key` from `object` by moving the last member into its position.
void swap_remove(Json& object, const std::string& key) {
    // The search below has no bound of its own and relies on this check to find `key`.
    if (!object.contains(key)) {
        return;
    }
    std::vector<std::pair<std::string, Json>> members;
    members.reserve(object.size());
    for (auto member = object.begin(); member != object.end(); ++member) {
        // Moving the values out leaves nulls in `object` until it is replaced at the end.
        members.emplace_back(member.key(), std::move(member.value()));
    }
    std::size_t index = 0;
    while (members[index].first != key) {
        ++index;
    }
    // When `key` is already last, popping is enough, and this avoids moving an element onto
    // itself. Otherwise, removing b from a, b, c, d leaves a, d, c.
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

void remove_external_id(Json& metadata) {
    if (metadata.is_object() && metadata.contains("external_id")) {
        swap_remove(metadata, "external_id");
    }
}

std::vector<Json> strip_metadata_external_ids(std::span<const Json> values) {
    std::vector<Json> copies;
    copies.reserve(values.size());
    for (const auto& value : values) {
        // The input is const, so the removal works on a full copy. Values that are not objects
        // pass through unchanged, keeping each result at its input's index.
        Json copy = value;
        if (copy.is_object()) {
            if (const auto metadata = copy.find("metadata"); metadata != copy.end()) {
                remove_external_id(*metadata);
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
            // The blank goes in only once `key` has text, so the pieces "New" and "York" give "new
            // york". A text without pieces still adds an empty key, keeping results aligned with
            // `texts`.
            if (!key.empty()) {
                key += ' ';
            }
            key += piece;
        }
        keys.push_back(ascii_lower(key));
    }
    return keys;
}

}  // namespace tolv
