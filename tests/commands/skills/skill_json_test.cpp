/*
 * Checks two JSON helpers: a search for active items that resumes from a position its caller
 * keeps, and the conversion of a string map to a JSON object.
 */
#include "commands/skills/skill_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tolv {
namespace {

// Only a string stage matches. Item 3 has no stage, item 4 holds the word inside an array and "x"
// is no object, yet none of them stops the search.
TEST(ActiveStageTest, YieldsActiveItemsInOrder) {
    const Json items = Json::parse(R"([{"id":1,"stage":"active"},{"id":2,"stage":"draft"},{"id":3},
        {"id":4,"stage":["active"]},"x",{"id":5,"stage":"active"}])");
    std::size_t position = 0;
    std::vector<int> ids;
    // The search must move position past each hit, or this loop would find item 1 for ever.
    while (auto item = find_active_stage_item(items, position)) {
        ids.push_back((*item)["id"].get<int>());
    }
    EXPECT_EQ(ids, (std::vector<int>{1, 5}));
    EXPECT_EQ(position, items.size());
}

TEST(StringMapToJson, OneStringMemberPerEntry) {
    const Json object = string_map_to_json({{"k1", "v1"}, {"k2", ""}});
    EXPECT_EQ(object.size(), 2u);
    EXPECT_EQ(object.at("k1"), "v1");
    EXPECT_EQ(object.at("k2"), "");
    EXPECT_TRUE(string_map_to_json({}).is_object());
}

}  // namespace
}  // namespace tolv
