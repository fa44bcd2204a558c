#include "sessions/common/imported_message.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tolv::sessions {
namespace {

Json parse_message(const char* text) {
    return Json::parse(text);
}

TEST(NormalizeJsonTimestamp, OneFormForEveryTimestamp) {
    struct Case {
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {"1700000000", R"("2023-11-14T22:13:20")"},
        {"1700000000123", R"("2023-11-14T22:13:20")"},
        {"1700000000123456", R"("2023-11-14T22:13:20")"},
        {"1700000000123456789", R"("2023-11-14T22:13:20")"},
        {"1700000000.9", R"("2023-11-14T22:13:20")"},
        {"10000000000", R"("2286-11-20T17:46:40")"},  // 1e10 still counts as seconds
        {R"(" 1700000000 ")", R"("2023-11-14T22:13:20")"},
        {R"("1700000000123")", R"("2023-11-14T22:13:20")"},
        {R"("+1.7e9")", R"("2023-11-14T22:13:20")"},
        {R"(" 2024-05-01T12:30:00.123Z ")", R"("2024-05-01T12:30:00.123Z")"},
        {R"("yesterday")", R"("yesterday")"},
        {R"("NaN")", R"("1970-01-01T00:00:00")"},
        {R"("-Infinity")", R"("-292277022657-01-27T08:29:52")"},
        {R"("1e")", R"("1e")"},
        {R"("0x10")", R"("0x10")"},
        {R"("")", "null"},
        {R"("  ")", "null"},
        {"true", "null"},
        {"null", "null"},
        {"[1700000000]", "null"},
        {R"({"t": 1})", "null"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalize_json_timestamp(parse_message(c.value)), parse_message(c.expected)) << c.value;
    }
}

TEST(BuildMessageJson, KeysInOrderAndMetadataOnlyWhenGiven) {
    const Json plain = build_message_json("user", " hi ", parse_message("1700000000123"));
    EXPECT_EQ(plain.dump(), R"({"role":"user","content":" hi ","timestamp":"2023-11-14T22:13:20"})");

    const Json with_metadata = build_message_json("assistant", "ok", parse_message("null"), parse_message(R"({"b":1,"a":2})"));
    EXPECT_EQ(with_metadata.dump(), R"({"role":"assistant","content":"ok","timestamp":null,"metadata":{"b":1,"a":2}})");
}

TEST(ScaffoldMarks, MarkDropAndLeaveOthers) {
    Json message = build_message_json("user", "x", parse_message("null"));
    mark_scaffold(message);
    EXPECT_EQ(message.dump(), R"({"role":"user","content":"x","timestamp":null,"_scaffold":true})");
    Json array = parse_message("[1]");
    mark_scaffold(array);
    Json text = parse_message(R"("t")");
    mark_scaffold(text);
    EXPECT_EQ(array, parse_message("[1]"));
    EXPECT_EQ(text, parse_message(R"("t")"));

    std::vector<Json> messages = {
        parse_message(R"({"n": 0, "_scaffold": true})"),  parse_message(R"({"n": 1, "_scaffold": "true"})"),
        parse_message(R"({"n": 2, "_scaffold": false})"), parse_message(R"({"n": 3})"),
        parse_message(R"("not an object")"),              parse_message(R"({"n": 5, "_scaffold": true})"),
        parse_message(R"({"n": 6, "_scaffold": 1})"),
    };
    drop_scaffold_messages(messages);
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0]["n"], 1);
    EXPECT_EQ(messages[1]["n"], 2);
    EXPECT_EQ(messages[2]["n"], 3);
    EXPECT_EQ(messages[3], parse_message(R"("not an object")"));
    EXPECT_EQ(messages[4]["n"], 6);
}

TEST(CollectMessageEpochSeconds, ReadsTextsAndNumbersInMessageOrder) {
    const std::vector<Json> messages = {
        parse_message(R"({"timestamp": "2024-05-01T12:30:00Z"})"),
        parse_message(R"({"timestamp": "not a date"})"),
        parse_message(R"({"timestamp": "   "})"),
        parse_message(R"({"timestamp": 1700000000123})"),
        parse_message(R"({"timestamp": null})"),
        parse_message(R"({"timestamp": true})"),
        parse_message(R"({"other": 1})"),
        parse_message(R"("no object")"),
        parse_message(R"({"timestamp": 1600000000})"),
    };
    const std::vector<double> seconds = collect_message_epoch_seconds(messages);
    ASSERT_EQ(seconds.size(), 3u);
    EXPECT_DOUBLE_EQ(seconds[0], 1714566600);
    EXPECT_DOUBLE_EQ(seconds[1], 1700000000.123);
    EXPECT_DOUBLE_EQ(seconds[2], 1600000000);
}

}  // namespace
}  // namespace tolv::sessions
