/*
 * Runs the JSON list filters and key collectors on small literals and compares what comes out.
 * Most tests parse an array, call one function and reduce the result to its ids through ids_of, so
 * an expected list fixes both which elements survive and their order. Where the order of members
 * matters, the tests compare dump() text instead. The retain functions and extend_with_first_n
 * change the vector they are given; the other functions return their result.
 */
#include "core/json/json_filters.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>


namespace tolv {
namespace {

// The conversion to a vector throws when the text is not an array, so a mistyped literal fails the
// test instead of passing as an empty list.
std::vector<Json> elements(const char* json_array) {
    return Json::parse(json_array).get<std::vector<Json>>();
}

// An element without an id adds an empty string, so one that wrongly survives still shows in the
// comparison. value() throws on an element that is not an object or whose id is not a string.
std::vector<std::string> ids_of(const std::vector<Json>& items) {
    std::vector<std::string> ids;
    for (const auto& item : items) {
        ids.push_back(item.value("id", std::string()));
    }
    return ids;
}

// Reads through the pointers without a null check, so the elements must still be alive here and no
// entry may be null.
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
    // "c" has no scope and "d" has a number; both are dropped just as "a" is, whose text differs
    // only in the case of one letter.
    retain_scope_equal(rules, "Global");
    EXPECT_EQ(ids_of(rules), (std::vector<std::string>{"b", "e"}));
}

TEST(RetainNonArchived, HidesOnlyTheExactStatusArchived) {
    auto rules = elements(R"([
        {"id": "a", "status": "archived"}, {"id": "b", "status": "Archived"}, {"id": "c", "status": 3},
        {"id": "d"}, {"id": "e", "status": "active"}
    ])");
    // The default is the reverse of retain_scope_equal: a status that is missing ("d") or not a
    // string ("c") keeps the element.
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
    // Neither the string "true" nor the number 1 is converted; a missing member counts as not
    // installed.
    EXPECT_EQ(ids_of(filter_installed_items(items)), (std::vector<std::string>{"a"}));
}

TEST(InclusiveRangeToVec, IncludesBothEnds) {
    EXPECT_EQ(inclusive_range_to_vec(2, 5), (std::vector<std::int64_t>{2, 3, 4, 5}));
    EXPECT_EQ(inclusive_range_to_vec(-1, 1), (std::vector<std::int64_t>{-1, 0, 1}));
    EXPECT_EQ(inclusive_range_to_vec(4, 4), (std::vector<std::int64_t>{4}));
    // A start above the end is an empty range, not an error and not a countdown.
    EXPECT_TRUE(inclusive_range_to_vec(5, 4).empty());
    // The end is the largest 64-bit value, so a loop that steps past the end before it stops would
    // overflow here.
    EXPECT_EQ(inclusive_range_to_vec(INT64_MAX - 1, INT64_MAX), (std::vector<std::int64_t>{INT64_MAX - 1, INT64_MAX}));
}

TEST(ExtendWithFirstN, NeverPushesPastTheCount) {
    std::vector<Json> collected = {Json(1)};
    extend_with_first_n(collected, {Json(2), Json(3), Json(4)}, 2);
    EXPECT_EQ(Json(collected).dump(), "[1,2,3]");
    // A count of 0 adds nothing, and a count of 9 with one element on offer stops at the end of
    // the source, which leaves [1,2,3,6].
    extend_with_first_n(collected, {Json(5)}, 0);
    extend_with_first_n(collected, {Json(6)}, 9);
    EXPECT_EQ(Json(collected).dump(), "[1,2,3,6]");
}

TEST(CollectJsonObjectKeys, KeepsInsertionOrder) {
    // Sorted keys would come out as content, importance, title, so this also fails if Json stops
    // keeping the written order.
    EXPECT_EQ(collect_json_object_keys(Json::parse(R"({"title": 1, "content": 2, "importance": 3})")),
              (std::vector<std::string>{"title", "content", "importance"}));
    EXPECT_TRUE(collect_json_object_keys(Json::parse("[1]")).empty());
}

TEST(CollectChainedObjectKeys, FirstObjectThenArrayObjectsThenSecondObject) {
    const Json first = Json::parse(R"({"b": 1, "a": 2})");
    const Json elements = Json::parse(R"([{"c": 1}, "not an object", {"d": 1, "b": 2}])");
    const Json second = Json::parse(R"({"e": null})");
    const std::vector<Json> items(elements.begin(), elements.end());
    // Keys are not made unique: "b" comes once from the first object and again from the last
    // object of the array. The string between the two array objects adds nothing.
    EXPECT_EQ(collect_chained_object_keys(&first, items, &second),
              (std::vector<std::string>{"b", "a", "c", "d", "b", "e"}));
    EXPECT_EQ(collect_chained_object_keys(nullptr, items, nullptr), (std::vector<std::string>{"c", "d", "b"}));
    // A pointer to a value that is not an object gives no keys, the same as a null pointer.
    const Json array = Json::parse("[1]");
    EXPECT_TRUE(collect_chained_object_keys(&array, {}, nullptr).empty());
}

TEST(CollectSpaceMatchKeys, CollapsesWhiteSpaceAndLowerCasesAscii) {
    // \xC3\x89 is a capital E with an acute accent in UTF-8. Its bytes stay as they are while the
    // ASCII letters after it are lower-cased. The empty name keeps its place, so here result i
    // belongs to name i.
    const std::vector<std::string> names = {"  Team\t Notes ", "\xC3\x89QUIPE One", ""};
    EXPECT_EQ(collect_space_match_keys(names), (std::vector<std::string>{"team notes", "\xC3\x89quipe one", ""}));
}

TEST(StripMetadataExternalIds, MovesTheLastMetadataMemberIntoTheGap) {
    const auto values = Json::parse(R"([
        {"metadata": {"external_id": "x", "a": 1, "b": 2}, "role": "user"},
        {"metadata": {"a": 1, "external_id": "x"}},
        {"metadata": {"a": 1}},
        {"metadata": "external_id"},
        {"external_id": "top-level stays"},
        "text"
    ])")
                            .get<std::vector<Json>>();
    // The gap is filled by the last member instead of shifting the rest: external_id, a, b becomes
    // b, a. In the second value external_id is itself last, so nothing moves. Metadata that is a
    // string, and an external_id outside metadata, are left alone.
    EXPECT_EQ(Json(strip_metadata_external_ids(values)).dump(),
              R"([{"metadata":{"b":2,"a":1},"role":"user"},{"metadata":{"a":1}},{"metadata":{"a":1}},)"
              R"({"metadata":"external_id"},{"external_id":"top-level stays"},"text"])");
}

TEST(CopyMessagesWithoutExternalId, StripsMetadataOnly) {
    const auto messages = Json::parse(R"([
        {"role": "user", "metadata": {"a": 1, "external_id": "x", "b": 2, "c": 3}},
        {"role": "user", "metadata": "external_id"},
        {"role": "user"}
    ])")
                              .get<std::vector<Json>>();
    // Here the gap is in the middle: a, external_id, b, c becomes a, c, b, because the last member
    // c takes the second place.
    const auto copies = copy_messages_without_external_id(messages);
    EXPECT_EQ(
        Json(copies).dump(),
        R"([{"role":"user","metadata":{"a":1,"c":3,"b":2}},{"role":"user","metadata":"external_id"},{"role":"user"}])");
}

}  // namespace

}  // namespace tolv
