#include "core/json/json_filters.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/json/json_read.h"

namespace tolv {
namespace {

bool text_is(const Json& item, std::string_view key, std::string_view expected) {
    const auto text = json_member_text(item, key);
    return text && *text == expected;
}

template <class Predicate>
std::vector<const Json*> filter_views(std::span<const Json> items, Predicate keep) {
    std::vector<const Json*> kept;
    for (const auto& item : items) {
        if (keep(item)) {
            kept.push_back(&item);
        }
    }
    return kept;
}

}  // namespace

void retain_scope_equal(std::vector<Json>& items, std::string_view scope) {
    std::erase_if(items, [scope](const Json& item) { return !text_is(item, "scope", scope); });
}

void retain_non_archived(std::vector<Json>& items) {
    std::erase_if(items, [](const Json& item) { return text_is(item, "status", "archived"); });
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
        return installed != nullptr && installed->is_boolean() && installed->get<bool>();
    });
}

std::vector<const Json*> filter_created_results(std::span<const Json> results) {
    return filter_views(results, [](const Json& result) { return text_is(result, "action", "created"); });
}

std::vector<const Json*> filter_results_with_added_messages(std::span<const Json> results) {
    return filter_views(results, [](const Json& result) {
        const bool merged = text_is(result, "action", "appended") || text_is(result, "action", "reconciled");
        return merged && json_member_i64(result, "messages_added").value_or(0) > 0;
    });
}

}  // namespace tolv
