/*
 * Checks how loosely shaped JSON elements become list output: thread, search and memory items with
 * a fixed set of keys, and messages as lines of text. Each table is parsed from a JSON array,
 * passed to one conversion and compared in order, the items by their dumped text. An element that
 * is no object, or a field of the wrong type, yields defaults instead of an error or a gap, so
 * output positions match input positions.
 */
#include "command_kit/list_items.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolv {
namespace {

// Comparing text instead of JSON values makes key order count, and also the difference between 1
// and 1.0, which compare equal as JSON numbers.
std::vector<std::string> dumped(const std::vector<Json>& items) {
    std::vector<std::string> texts;
    for (const auto& item : items) {
        texts.push_back(item.dump());
    }
    return texts;
}

// The text must hold a JSON array; malformed text or another top-level type throws and fails the
// test.
std::vector<Json> list_item_elements(const char* json_array) {
    return Json::parse(json_array).get<std::vector<Json>>();
}

// An empty space_id is a valid string and stays empty; only a missing or non-string one becomes
// default. A string date wins over created_at, but the number 7 is passed over. For messages,
// integers count, even -3, while 12.0 and "12" give 0.
TEST(ThreadListItems, FixedKeysInFixedOrderWithDefaults) {
    const auto items = thread_list_items_json(list_item_elements(R"([
        "a string",
        5,
        {"space_id": "", "title": "T", "id": "t1", "extra": 1, "messages": 12, "source": "cli"},
        {"date": "2024-01-01", "created_at": "2023-12-31"},
        {"date": 7, "created_at": "2023-12-31", "messages": 12.0},
        {"messages": "12", "space_id": 3},
        {"messages": -3, "title": null}
    ])"));
    // Expected for both non-objects and for the object whose two fields have the wrong type.
    const std::string defaults =
        R"({"id":"","title":"","messages":0,"source":"","created_at":"","space_id":"default"})";
    EXPECT_EQ(dumped(items),
              (std::vector<std::string>{
                  defaults,
                  defaults,
                  R"({"id":"t1","title":"T","messages":12,"source":"cli","created_at":"","space_id":""})",
                  R"({"id":"","title":"","messages":0,"source":"","created_at":"2024-01-01","space_id":"default"})",
                  R"({"id":"","title":"","messages":0,"source":"","created_at":"2023-12-31","space_id":"default"})",
                  defaults,
                  R"({"id":"","title":"","messages":-3,"source":"","created_at":"","space_id":"default"})",
              }));
}

// A fallback is taken when the preferred field is missing or of the wrong type, not when it is
// zero. So 2.5 total matches gives way to the count of 4, while a total of 0 stays 0 although the
// other count is 4. Likewise thread_id wins over id.
TEST(ThreadSearchItems, FallsBackKeyByKey) {
    const auto items = thread_search_items_json(list_item_elements(R"([
        {"id": "only-id", "total_matches": 2.5, "matched_messages_count": 4},
        {"thread_id": "tid", "id": "other", "total_matches": 0, "matched_messages_count": 4, "message_count": 9},
        {"title": "x"},
        []
    ])"));
    EXPECT_EQ(dumped(items),
              (std::vector<std::string>{
                  R"({"id":"only-id","title":"","message_count":0,"matches":4,"source":"","space_id":"default"})",
                  R"({"id":"tid","title":"","message_count":9,"matches":0,"source":"","space_id":"default"})",
                  R"({"id":"","title":"x","message_count":0,"matches":0,"source":"","space_id":"default"})",
                  R"({"id":"","title":"","message_count":0,"matches":0,"source":"","space_id":"default"})",
              }));
}

// An integer importance of 1 is written as 1.0, and a text one becomes 0.0. The unit type is
// looked for at the top level, then inside metadata, then set to fact; metadata that is a plain
// string is skipped without an error.
TEST(MemoryListItems, ImportanceIsAlwaysAFloatAndUnitTypeFallsBack) {
    const auto items = memory_list_items_json(list_item_elements(R"([
        {"space_id": "s", "importance": 1, "metadata": {"unit_type": "decision"}, "id": "m1", "content": "c"},
        {"importance": "high", "metadata": {"unit_type": 7}},
        {"importance": 0.25, "unit_type": "preference", "metadata": {"unit_type": "decision"}},
        {"unit_type": 3, "metadata": "decision"},
        null
    ])"));
    EXPECT_EQ(
        dumped(items),
        (std::vector<std::string>{
            R"({"id":"m1","title":"","content":"c","importance":1.0,"source":"","unit_type":"decision","created_at":"","space_id":"s"})",
            R"({"id":"","title":"","content":"","importance":0.0,"source":"","unit_type":"fact","created_at":"","space_id":"default"})",
            R"({"id":"","title":"","content":"","importance":0.25,"source":"","unit_type":"preference","created_at":"","space_id":"default"})",
            R"({"id":"","title":"","content":"","importance":0.0,"source":"","unit_type":"fact","created_at":"","space_id":"default"})",
            R"({"id":"","title":"","content":"","importance":0.0,"source":"","unit_type":"fact","created_at":"","space_id":"default"})",
        }));
}

TEST(ListItems, EmptyInputGivesEmptyOutput) {
    EXPECT_TRUE(thread_list_items_json({}).empty());
    EXPECT_TRUE(thread_search_items_json({}).empty());
    EXPECT_TRUE(memory_list_items_json({}).empty());
    EXPECT_TRUE(format_message_lines({}).empty());
}

// Line breaks and trailing spaces in the content survive. Content that is not a string becomes
// empty, and a missing role reads as unknown.
TEST(FormatMessageLines, RoleColonContentUntouched) {
    const auto lines = format_message_lines(list_item_elements(R"([
        {"role": "user", "content": "first line\nsecond line  "},
        {"content": "no role"},
        {"role": "assistant", "content": {"parts": []}},
        "not an object"
    ])"));
    EXPECT_EQ(lines, (std::vector<std::string>{"user: first line\nsecond line  ", "unknown: no role",
                                               "assistant: ", "unknown: "}));
}

}  // namespace

}  // namespace tolv
