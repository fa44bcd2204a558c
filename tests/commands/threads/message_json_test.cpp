/*
 * Checks, on plain JSON values without a server or files, two ways of reshaping a conversation's
 * messages. One numbers messages for output and fills in defaults, so an odd element still yields
 * an entry. The other prepares messages for an import and drops elements that lack a usable role
 * or content. For each, a table tests the function for one message and a shorter test covers the
 * function for a whole list. Results are compared as written text, which makes the order of keys
 * part of what is checked.
 */
#include "commands/threads/message_json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tolv {
namespace {

// Lets a test write its list as one JSON text. Malformed text, or text that is not an array,
// throws and fails the test.
std::vector<Json> elements(const char* json_array) {
    return Json::parse(json_array).get<std::vector<Json>>();
}

// Equal values can still be written differently, so the lists are compared by their texts, and a
// failed comparison prints readable JSON.
std::vector<std::string> dumps(const std::vector<Json>& values) {
    std::vector<std::string> texts;
    for (const Json& value : values) {
        texts.push_back(value.dump());
    }
    return texts;
}

struct IndexedCase {
    const char* name;
    const char* message;
    std::uint64_t index;
    const char* expected;
};

// The index and the defaults for role and content are present in each result, whatever the input
// holds. The remaining keys are copied only if the message has them.
TEST(IndexedMessageJson, WritesKeysInFixedOrderWithDefaults) {
    // The defaults replace a role or content that is not a string, but the other keys keep their
    // value, null included: "order_index": null is not replaced by the index. A missing
    // order_index is filled with the index and added at the very end, so in the row with index 4
    // it follows "updated_at", while a given one keeps its place before "timestamp".
    const IndexedCase cases[] = {
        {"all keys, scrambled and with extras",
         R"({"updated_at": "u", "metadata": {"k": 1}, "created_at": "c", "timestamp": "t", "order_index": 4,
             "id": "m1", "extra": true, "content": "hello\nworld", "role": "user"})",
         2,
         R"({"index":2,"role":"user","content":"hello\nworld","id":"m1","order_index":4,"timestamp":"t",)"
         R"("created_at":"c","updated_at":"u"})"},
        {"empty message", R"({})", 3, R"({"index":3,"role":"unknown","content":"","order_index":3})"},
        {"role and content of other types", R"({"role": 5, "content": null})", 0,
         R"({"index":0,"role":"unknown","content":"","order_index":0})"},
        {"order_index kept before later keys",
         R"({"timestamp": "t", "order_index": 7, "id": "a", "role": "assistant"})", 1,
         R"({"index":1,"role":"assistant","content":"","id":"a","order_index":7,"timestamp":"t"})"},
        {"present keys copied whatever their type", R"({"id": null, "order_index": null, "updated_at": [1]})", 9,
         R"({"index":9,"role":"unknown","content":"","id":null,"order_index":null,"updated_at":[1]})"},
        {"missing order_index goes last", R"({"updated_at": "u", "id": 5})", 4,
         R"({"index":4,"role":"unknown","content":"","id":5,"updated_at":"u","order_index":4})"},
        {"not an object", R"("text")", 6, R"({"index":6,"role":"unknown","content":"","order_index":6})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json message = Json::parse(c.message);
        // A copy taken beforehand shows that the function leaves its input alone.
        const Json before = message;
        EXPECT_EQ(indexed_message_json(message, c.index).dump(), c.expected);
        EXPECT_EQ(message, before);
    }
}

// The index is the offset plus the position in the page: with offset 10 the three messages get 10,
// 11 and 12. The second brings its own order_index of 0, which is kept, so zero is not mistaken
// for missing.
TEST(CollectIndexedMessagesJson, NumbersFromTheOffset) {
    const auto page = elements(R"([{"role": "user"}, {"role": "assistant", "order_index": 0}, {}])");
    EXPECT_EQ(dumps(collect_indexed_messages_json(page, 10)),
              (std::vector<std::string>{
                  R"({"index":10,"role":"user","content":"","order_index":10})",
                  R"({"index":11,"role":"assistant","content":"","order_index":0})",
                  R"({"index":12,"role":"unknown","content":"","order_index":12})",
              }));
    // The same page is numbered again from 0, so the first call must not have left its numbers in
    // it.
    const auto from_zero = collect_indexed_messages_json(page, 0);
    ASSERT_EQ(from_zero.size(), 3u);
    EXPECT_EQ(from_zero[0]["index"], 0);
    EXPECT_EQ(from_zero[2]["index"], 2);
    // An empty page gives an empty list whatever the offset.
    EXPECT_TRUE(collect_indexed_messages_json({}, 5).empty());
}

struct NormalizeCase {
    const char* name;
    const char* element;
    std::optional<std::string> expected;  // none when the element is refused
};

// Role and content must both be strings, or the whole element is refused. Metadata and timestamp
// are optional and cannot cause a refusal.
TEST(NormalizeImportMessage, KeepsRoleContentMetadataAndTimestamp) {
    // Metadata is kept only as an object, so an array or null is left out. A timestamp is copied
    // as it is, even as null or a number. Empty strings are enough for role and content, since the
    // type is tested and not the length.
    const NormalizeCase cases[] = {
        {"plain message", R"({"role": "user", "content": "hi"})", R"({"role":"user","content":"hi"})"},
        {"key order fixed, other keys dropped",
         R"({"timestamp": "2024-01-01", "id": "x", "metadata": {"a": [1]}, "content": "c", "role": "r"})",
         R"({"role":"r","content":"c","metadata":{"a":[1]},"timestamp":"2024-01-01"})"},
        {"metadata array dropped, null timestamp kept",
         R"({"role": "user", "content": "c", "metadata": [1], "timestamp": null})",
         R"({"role":"user","content":"c","timestamp":null})"},
        {"null metadata dropped, numeric timestamp kept",
         R"({"role": "user", "content": "c", "metadata": null, "timestamp": 17})",
         R"({"role":"user","content":"c","timestamp":17})"},
        {"empty texts are still strings", R"({"role": "", "content": ""})", R"({"role":"","content":""})"},
        {"role missing", R"({"content": "c"})", std::nullopt},
        {"content missing", R"({"role": "user"})", std::nullopt},
        {"role null", R"({"role": null, "content": "c"})", std::nullopt},
        {"content a number", R"({"role": "user", "content": 3})", std::nullopt},
        {"content an object", R"({"role": "user", "content": {"text": "c"}})", std::nullopt},
        {"a string", R"("user: hi")", std::nullopt},
        {"an array", R"(["user", "hi"])", std::nullopt},
        {"null", R"(null)", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto normalized = normalize_import_message(Json::parse(c.element));
        // Both sides must agree before going on, because the expected text is read below without a
        // further check.
        ASSERT_EQ(normalized.has_value(), c.expected.has_value());
        if (normalized) {
            EXPECT_EQ(normalized->dump(), *c.expected);
        }
    }
}

// Of the five elements the number, the message without content and the bare string are left out,
// and the two good ones stay in order. The id of the first is removed, as in the single message
// case.
TEST(CollectImportMessages, SkipsRefusedElementsKeepingOrder) {
    EXPECT_EQ(dumps(collect_import_messages(elements(R"([
        1, {"role": "user", "content": "a", "id": "x"}, {"role": "user"}, "b", {"role": "assistant", "content": "c"}
    ])"))),
              (std::vector<std::string>{R"({"role":"user","content":"a"})", R"({"role":"assistant","content":"c"})"}));
    // A list with nothing usable gives an empty list and no error, which is why an import of "[1,
    // 2]" still sends a request with no messages.
    EXPECT_TRUE(collect_import_messages(elements("[1, 2, null]")).empty());
    EXPECT_TRUE(collect_import_messages({}).empty());
}

}  // namespace
}  // namespace tolv
