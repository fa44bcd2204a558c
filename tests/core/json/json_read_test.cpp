/*
 * Checks the readers that answer a missing or wrongly typed member with an empty result or a given
 * default instead of an error, then the record parser and JsonBox. parse_record_document gives two
 * readings of one text: members lists the top-level pairs as written, and value is the object with
 * repeated keys merged. It does throw, when the nesting is too deep.
 */
#include "core/json/json_read.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <utility>

#include "core/error.h"
#include "core/json/json_box.h"
#include "core/json/record_reader.h"

namespace tolv {
namespace {

TEST(JsonStrOrEmpty, ReturnsOnlyStringMembers) {
    const Json object = Json::parse(R"({"s": "text", "e": "", "n": 5, "z": null, "o": {}})");
    EXPECT_EQ(json_str_or_empty(object, "s"), "text");
    // An empty string member and a missing one give the same result, so a caller cannot tell them
    // apart by it.
    EXPECT_EQ(json_str_or_empty(object, "e"), "");
    EXPECT_EQ(json_str_or_empty(object, "n"), "");
    EXPECT_EQ(json_str_or_empty(object, "z"), "");
    EXPECT_EQ(json_str_or_empty(object, "o"), "");
    EXPECT_EQ(json_str_or_empty(object, "missing"), "");
    // A value that is not an object has no members to find: the array holds the text "s" but has
    // no key of that name, and null is accepted too.
    EXPECT_EQ(json_str_or_empty(Json::parse(R"(["s"])"), "s"), "");
    EXPECT_EQ(json_str_or_empty(Json(), "s"), "");
}

TEST(JsonAsI64, AcceptsOnlyIntegersThatFitSigned64Bits) {
    struct Case {
        std::string json;
        std::optional<std::int64_t> expected;
    };
    // 9223372036854775808 is one above the signed maximum, so it gives no value instead of
    // wrapping to a negative one. 3.0 and 1e2 are whole numbers in value, but the parser stores
    // them as floats, and that kind is refused.
    const Case cases[] = {
        {"3", 3},
        {"-3", -3},
        {"0", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"3.0", std::nullopt},
        {"1e2", std::nullopt},
        {"\"3\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json_as_i64(Json::parse(c.json)), c.expected) << c.json;
    }
}

TEST(JsonMemberF64, ConvertsEveryNumber) {
    const Json object = Json::parse(R"({"i": 1, "f": 0.5, "s": "0.5"})");
    // An integer is widened to a double, while the string "0.5" is not parsed as a number.
    EXPECT_EQ(json_member_f64(object, "i"), 1.0);
    EXPECT_EQ(json_member_f64(object, "f"), 0.5);
    EXPECT_EQ(json_member_f64(object, "s"), std::nullopt);
}

TEST(JsonOptionalArray, IsEmptyForMissingOrOtherTypes) {
    const Json object = Json::parse(R"({"a": [1, 2], "b": "x", "c": null})");
    EXPECT_EQ(json_optional_array(object, "a").size(), 2u);
    EXPECT_TRUE(json_optional_array(object, "b").empty());
    EXPECT_TRUE(json_optional_array(object, "c").empty());
    EXPECT_TRUE(json_optional_array(object, "missing").empty());
    // The element reader follows the same rule for the value itself: an object gives an empty
    // list.
    EXPECT_TRUE(json_array_elements(Json::parse("{}")).empty());
}

TEST(RecordDocument, KeepsRepeatedTopLevelKeysInOrder) {
    const auto document = parse_record_document(R"({"a": 1, "b": {"a": 2}, "a": [3]})");
    // The pairs are arrays because an object could not hold "a" twice. Only the top level is split
    // up; the nested "a" stays inside the value of "b".
    EXPECT_EQ(document.members.get().dump(), R"([["a",1],["b",{"a":2}],["a",[3]]])");
    // The value keeps a repeated key at its first place with its last value, at every level.
    EXPECT_EQ(document.value.get().dump(), R"({"a":[3],"b":{"a":2}})");
    EXPECT_EQ(parse_record_document(R"({"x": {"k": 1, "j": 0, "k": 2}})").value.get().dump(), R"({"x":{"k":2,"j":0}})");
    // A text whose top level is an array still parses, with no members to list.
    EXPECT_TRUE(parse_record_document("[1, 2]").members.get().empty());
}

TEST(RecordDocument, RefusesNestingBeyondTheBound) {
    // Server text goes through the same nesting bound as every other outside JSON.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The message is part of the check, so the error is caught by hand; ADD_FAILURE reports a
    // parse that returns normally.
    try {
        parse_record_document(deep);
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "JSON nested deeper than 512 levels");
    }
    // The bound itself is allowed: 512 levels is the deepest text that parses.
    const std::string within = std::string(512, '[') + std::string(512, ']');
    EXPECT_TRUE(parse_record_document(within).value.get().is_array());
}

TEST(TextOrDefaultTest, OnlyANonEmptyStringCounts) {
    const Json object = {{"a", "x"}, {"b", ""}, {"c", 3}, {"d", nullptr}};
    EXPECT_EQ(text_or_default(object, "a", "general"), "x");
    EXPECT_EQ(text_or_default(object, "b", "general"), "general");
    EXPECT_EQ(text_or_default(object, "c", "general"), "general");
    // The default may itself be empty, and null falls back to it like any other type that is not a
    // string.
    EXPECT_EQ(text_or_default(object, "d", ""), "");
    EXPECT_EQ(text_or_default(object, "missing", "default"), "default");
}

// A box moved from (a move makes nothing, so that it holds when memory has run out) reads as null and
// takes a value again; copies and assignments carry null as they carry any value.
TEST(JsonBoxTest, AMovedFromBoxIsNullAndTakesAValueAgain) {
    JsonBox box(Json{{"a", 1}});
    JsonBox moved(std::move(box));
    EXPECT_EQ(moved.get(), (Json{{"a", 1}}));
    // The const read comes first, so it sees the box just as the move left it. The other get()
    // hands out a reference that can be written through, as the assignment to "b" below does.
    EXPECT_TRUE(std::as_const(box).get().is_null());
    EXPECT_TRUE(box.get().is_null());
    box.get()["b"] = 2;
    EXPECT_EQ(std::as_const(box).get(), (Json{{"b", 2}}));

    const JsonBox empty;
    EXPECT_TRUE(empty.get().is_null());
    JsonBox copied(empty);
    EXPECT_TRUE(std::as_const(copied).get().is_null());
    // The same box goes from null to a value and back to null, so assignment is tried in both
    // directions.
    copied = moved;
    EXPECT_EQ(copied.get(), (Json{{"a", 1}}));
    copied = empty;
    EXPECT_TRUE(std::as_const(copied).get().is_null());
    EXPECT_EQ(moved.get(), (Json{{"a", 1}})) << "the source of a copy keeps its value";
}

}  // namespace
}  // namespace tolv
