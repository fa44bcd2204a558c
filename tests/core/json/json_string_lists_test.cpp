/*
 * Checks the collectors that pull strings out of arrays of mixed JSON, and the sum of linked
 * counts. Elements of the wrong type are mostly skipped, not reported; collect_json_value_texts
 * instead writes them out as JSON. Some collectors return owned strings (Texts) and others
 * string_view (Views). A view owns no text, so each result is compared while the parsed elements
 * are still alive.
 */
#include "core/json/json_string_lists.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/json/json_read.h"

namespace tolv {
namespace {

using Views = std::vector<std::string_view>;
using Texts = std::vector<std::string>;

std::vector<Json> string_list_elements(const char* json_array) {
    return Json::parse(json_array).get<std::vector<Json>>();
}

TEST(StringLists, TakeStringElementsOnly) {
    // The last element is an ideographic space, which is white space but not ASCII. The plain
    // collectors keep it and the empty string, since both are strings.
    const auto mixed = string_list_elements(R"(["a", 1, " b ", null, "", {"x": 1}, "\u3000"])");
    EXPECT_EQ(collect_json_strings(mixed), (Texts{"a", " b ", "", "\u3000"}));
    EXPECT_EQ(collect_json_str_refs(mixed), (Views{"a", " b ", "", "\u3000"}));
    EXPECT_EQ(collect_str_items(mixed), (Views{"a", " b ", "", "\u3000"}));
    // Unicode white space trims too; blank ones are dropped.
    EXPECT_EQ(collect_trimmed_json_strings(mixed), (Texts{"a", "b"}));
    EXPECT_EQ(collect_trimmed_json_str_refs(mixed), (Views{"a", "b"}));
    // Blankness only decides what is dropped; the text that stays is not trimmed, so " b " keeps
    // its spaces.
    EXPECT_EQ(collect_nonblank_json_strings(mixed), (Texts{"a", " b "}));
}

TEST(StringLists, ChainTwoOptionalArrays) {
    EXPECT_EQ(collect_strings_flat(string_list_elements(R"(["a", 1])"), string_list_elements(R"(["b"])")), (Texts{"a", "b"}));
    EXPECT_EQ(collect_strings_flat({}), Texts{});
}

TEST(StripLabelPrefixes, RemovesOneLeadingLabelPrefix) {
    // One prefix goes and no more: "label_label_y" becomes "label_y". "labels_x" has no underscore
    // after "label" and stays whole, and "label_" becomes an empty string that is still kept.
    EXPECT_EQ(strip_label_prefixes(string_list_elements(R"(["label_work", "work", "labels_x", "label_", 4])"),
                                   string_list_elements(R"(["label_label_y"])")),
              (Views{"work", "work", "labels_x", "", "label_y"}));
}

TEST(CollectJsonValueTexts, WritesNonStringsAsCompactJson) {
    // Strings come without quotes, so the string "1" and the number 1 would give the same text.
    EXPECT_EQ(collect_json_value_texts(string_list_elements(R"(["a", 1, 1.5, null, true, {"k": [1, "v"]}])")),
              (Texts{"a", "1", "1.5", "null", "true", R"({"k":[1,"v"]})"}));
}

TEST(CollectEntityIds, TakesStringIdsOfEntities) {
    // Repeated ids are kept, so "e1" appears twice. An entity that is itself a string is not taken
    // as an id.
    EXPECT_EQ(collect_entity_ids(string_list_elements(R"([
        {"entity": {"id": "e1"}}, {"entity": {"id": 2}}, {"entity": "e3"}, {}, {"entity": {"id": "e1"}}
    ])")),
              (Texts{"e1", "e1"}));
}

TEST(CollectSkillNamesAndKeys, TakeStringMembers) {
    // The empty key is dropped, while " k " is returned with its spaces.
    const auto items = string_list_elements(R"([{"skill_name": "a", "key": ""}, {"skill_name": 1, "key": " k "}, {"key": 2}])");
    EXPECT_EQ(collect_skill_names(items), (Views{"a"}));
    EXPECT_EQ(collect_key_fields(items), (Texts{" k "}));
}

TEST(CollectCaseMeasurements, ReadsAnOptionalArray) {
    const Json evaluation = Json::parse(R"({"cases": [{"measurement": "latency"}, {"measurement": null}, {}]})");
    EXPECT_EQ(collect_case_measurements(json_optional_array(evaluation, "cases")), (Views{"latency"}));
    // An object under "cases" is read as an empty array by json_optional_array, so there is
    // nothing to collect.
    EXPECT_TRUE(collect_case_measurements(json_optional_array(Json::parse(R"({"cases": {}})"), "cases")).empty());
}

TEST(CollectItemNames, PrefersTheStringThenNameThenId) {
    // The id is used only when there is no name: in the fourth item the name is a number, and the
    // item is dropped instead of giving "w".
    EXPECT_EQ(collect_item_names(string_list_elements(R"(["x", {"name": "y"}, {"id": "z"}, {"name": 3, "id": "w"}, 5])")),
              (Texts{"x", "y", "z"}));
}

TEST(SumLinkedCounts, CountsOnlyNonNegativeIntegers) {
    EXPECT_EQ(sum_linked_counts(string_list_elements(R"([
        {"linked_count": 2}, {"linked_count": -1}, {"linked_count": 1.5}, {"linked_count": "3"}, {}
    ])")),
              2u);
    // The first count is already UINT64_MAX. Adding 1 would wrap to 0, so the sum stays at the
    // maximum.
    EXPECT_EQ(sum_linked_counts(string_list_elements(R"([{"linked_count": 18446744073709551615}, {"linked_count": 1}])")),
              UINT64_MAX);
}

}  // namespace

}  // namespace tolv
