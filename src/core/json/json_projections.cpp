/*
 * Walks a list of parsed JSON items once and gathers one field of each through the lenient readers
 * of json_read. Except for message ids, where one unusable item voids the whole list, an item
 * without a usable value is skipped and the rest still count. Collected values keep the order and
 * the duplicates of the items, but after a skip an index in the result no longer matches one in
 * the input.
 */
#include "core/json/json_projections.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "core/json/json_read.h"
#include "core/output/unicode_text.h"

namespace tolv {

std::vector<std::string> collect_entity_ids(std::span<const Json> items) {
    std::vector<std::string> ids;
    for (const auto& item : items) {
        if (const Json* entity = json_member(item, "entity")) {
            if (const auto id = json_member_text(*entity, "id")) {
                ids.emplace_back(*id);
            }
        }
    }
    return ids;
}

std::vector<std::string_view> collect_skill_names(std::span<const Json> items) {
    std::vector<std::string_view> names;
    for (const auto& item : items) {
        if (const auto name = json_member_text(item, "skill_name")) {
            names.push_back(*name);
        }
    }
    return names;
}

std::vector<std::string> collect_key_fields(std::span<const Json> items) {
    std::vector<std::string> keys;
    for (const auto& item : items) {
        if (const auto key = json_member_text(item, "key"); key && !key->empty()) {
            keys.emplace_back(*key);
        }
    }
    return keys;
}

std::vector<std::string_view> collect_case_measurements(std::span<const Json> cases) {
    std::vector<std::string_view> measurements;
    for (const auto& item : cases) {
        if (const auto measurement = json_member_text(item, "measurement")) {
            measurements.push_back(*measurement);
        }
    }
    return measurements;
}

std::vector<std::string> collect_item_names(std::span<const Json> elements) {
    std::vector<std::string> names;
    for (const auto& element : elements) {
        const Json* chosen = &element;
        if (!element.is_string()) {
            chosen = json_member(element, "name");
            // Only a missing "name" leads on to "id": for {"name": null, "id": "x"} the null is
            // chosen, and the element is then skipped.
            if (chosen == nullptr) {
                chosen = json_member(element, "id");
            }
        }
        if (chosen != nullptr && chosen->is_string()) {
            names.push_back(chosen->get<std::string>());
        }
    }
    return names;
}

std::optional<std::vector<Json>> collect_message_id_values(std::span<const Json> messages) {
    std::vector<Json> ids;
    ids.reserve(messages.size());
    for (const auto& message : messages) {
        const auto id = json_member_text(message, "id");
        // All or nothing, so entry i of a returned list belongs to message i. No messages give an
        // empty list, not nullopt.
        if (!id || is_blank(*id)) {
            return std::nullopt;
        }
        ids.emplace_back(std::string(*id));
    }
    return ids;
}

std::uint64_t sum_linked_counts(std::span<const Json> items) {
    std::uint64_t total = 0;
    for (const auto& item : items) {
        const Json* count = json_member(item, "linked_count");
        if (count == nullptr || !count->is_number_integer()) {
            continue;
        }
        std::uint64_t value = 0;
        // Asked first because is_number_integer also holds for unsigned values, and one above the
        // signed maximum would turn negative if read as signed.
        if (count->is_number_unsigned()) {
            value = count->get<std::uint64_t>();
        } else if (const auto signed_value = count->get<std::int64_t>(); signed_value > 0) {
            value = static_cast<std::uint64_t>(signed_value);
        }
        // Compares with the room left, since adding first could wrap: with 5 left, a value of 6
        // gives the maximum.
        total = value > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                          : total + value;
    }
    return total;
}

}  // namespace tolv
