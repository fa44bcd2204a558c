#include "core/json/json_filters.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tolv {
namespace {

std::vector<Json> elements(const char* json_array) {
    return Json::parse(json_array).get<std::vector<Json>>();
}

std::vector<std::string> ids_of(const std::vector<Json>& items) {
    std::vector<std::string> ids;
    for (const auto& item : items) {
        ids.push_back(item.value("id", std::string()));
    }
    return ids;
}

std::vector<std::string> ids_of(const std::vector<const Json*>& items) {
    std::vector<std::string> ids;
    for (const auto* item : items) {
        ids.push_back(item->value("id", std::string()));
    }
    return ids;
}

TEST(RetainScopeEqual, ComparesByteForByte) {
    auto rules = elements(R"([
        {"id": "a", "scope": "global"}, {"id": "b", "scope": "Global"}, {"id": "c"}, {"id": "d", "scope": 1},
        {"id": "e", "scope": "Global"}
    ])");
    retain_scope_equal(rules, "Global");
    EXPECT_EQ(ids_of(rules), (std::vector<std::string>{"b", "e"}));
}

TEST(RetainNonArchived, HidesOnlyTheExactStatusArchived) {
    auto rules = elements(R"([
        {"id": "a", "status": "archived"}, {"id": "b", "status": "Archived"}, {"id": "c", "status": 3},
        {"id": "d"}, {"id": "e", "status": "active"}
    ])");
    retain_non_archived(rules);
    EXPECT_EQ(ids_of(rules), (std::vector<std::string>{"b", "c", "d", "e"}));
}

TEST(CollectJsonObjects, SkipsOtherElements) {
    const auto objects = collect_json_objects(elements(R"([{"id": "a"}, "b", 3, null, [], {"id": "c"}])"));
    EXPECT_EQ(ids_of(objects), (std::vector<std::string>{"a", "c"}));
}

TEST(FilterInstalledItems, WantsTheBooleanTrue) {
    const auto items = elements(R"([
        {"id": "a", "installed": true}, {"id": "b", "installed": "true"}, {"id": "c", "installed": 1},
        {"id": "d", "installed": false}, {"id": "e"}
    ])");
    EXPECT_EQ(ids_of(filter_installed_items(items)), (std::vector<std::string>{"a"}));
}

TEST(SyncResultFilters, CountCreatedAndUpdatedSessions) {
    const auto results = elements(R"([
        {"id": "a", "action": "created", "messages_added": 4},
        {"id": "b", "action": "appended", "messages_added": 2},
        {"id": "c", "action": "reconciled", "messages_added": 1},
        {"id": "d", "action": "appended", "messages_added": 0},
        {"id": "e", "action": "appended", "messages_added": 2.0},
        {"id": "f", "action": "Created"},
        {"id": "g", "action": "unchanged", "messages_added": 3},
        {"id": "h", "action": "reconciled", "messages_added": -1}
    ])");
    EXPECT_EQ(ids_of(filter_created_results(results)), (std::vector<std::string>{"a"}));
    EXPECT_EQ(ids_of(filter_results_with_added_messages(results)), (std::vector<std::string>{"b", "c"}));
}

}  // namespace
}  // namespace tolv
