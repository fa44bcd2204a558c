/*
 * Checks how messages without an identity of their own get an id derived from namespace, scope and
 * position, as in "idem:codex:history:s:7". The first test runs one list of messages through the
 * function and compares the metadata as text, which also pins key order; the second checks
 * escaping and the untouched parts of a message.
 */
#include "sessions/common/message_ids.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tolv::sessions {
namespace {

TEST(AssignIdempotentExternalIds, DerivesIdsOnlyForMessagesWithoutIdentity) {
    struct Case {
        const char* metadata;  // null: the message has none
        const char* expected;
    };
    // The number is the position in the whole list, so a case moved or inserted here changes the
    // expected ids below it. A message that has an identity keeps its metadata and still uses up
    // its number, which is why 1 is skipped. An unusable external_id, blank or null, is replaced
    // where it stands; otherwise the key is added at the end. Metadata that is no object is
    // replaced. A key name inside a nested object or a text gives no identity.
    const Case cases[] = {
        {nullptr, R"({"external_id":"idem:codex:history:s:0"})"},
        {R"({"source_message_id":"src-1","x":1})", R"({"source_message_id":"src-1","x":1})"},
        {R"({})", R"({"external_id":"idem:codex:history:s:2"})"},
        {R"({"a":1,"external_id":"  ","z":2})", R"({"a":1,"external_id":"idem:codex:history:s:3","z":2})"},
        {R"({"openclaw_entry_id":7})", R"({"openclaw_entry_id":7,"external_id":"idem:codex:history:s:4"})"},
        {R"("not an object")", R"({"external_id":"idem:codex:history:s:5"})"},
        {R"({"external_id":null})", R"({"external_id":"idem:codex:history:s:6"})"},
        {R"({"note":"mentions \"message_id\" in a text"})",
         R"({"note":"mentions \"message_id\" in a text","external_id":"idem:codex:history:s:7"})"},
        {R"({"k":[1,{"message_id":"inner"}]})", R"({"k":[1,{"message_id":"inner"}],"external_id":"idem:codex:history:s:8"})"},
        {R"({"message_id":"m-9"})", R"({"message_id":"m-9"})"},
        {R"(null)", R"({"external_id":"idem:codex:history:s:10"})"},
        // The key's words inside a value written before the key itself.
        {R"({"note":"see message_id","message_id":"m-11"})", R"({"note":"see message_id","message_id":"m-11"})"},
        {R"({"note":"an external_id","external_id":"e-12"})", R"({"note":"an external_id","external_id":"e-12"})"},
    };
    std::vector<ImportedMessage> messages;
    for (const Case& c : cases) {
        ImportedMessage message = build_message("user", "a", Json());
        // Leaves the metadata unset for a null pointer, which differs from the case that sets a
        // JSON null; both must end with a new object.
        if (c.metadata != nullptr) {
            message.set_metadata(Json::parse(c.metadata));
        }
        messages.push_back(std::move(message));
    }
    assign_idempotent_external_ids(messages, "codex:history", "s");
    ASSERT_EQ(messages.size(), std::size(cases));
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].metadata, cases[i].expected) << i;
        EXPECT_EQ(messages[i].metadata_json(), Json::parse(cases[i].expected)) << i;
    }
}

TEST(AssignIdempotentExternalIds, EscapesTheScopeAndKeepsTheRestOfTheMessage) {
    std::vector<ImportedMessage> messages = {build_message("assistant", "b", Json("2024-01-01T00:00:00Z"))};
    assign_idempotent_external_ids(messages, "devin:\"cloud\"", "a\\b");
    std::string text;
    append_message_json(text, messages[0]);
    // The quotes and the backslash from the namespace and scope must be escaped in the stored
    // metadata, or the message would no longer be valid JSON.
    EXPECT_EQ(text, R"({"role":"assistant","content":"b","timestamp":"2024-01-01T00:00:00Z",)"
                    R"("metadata":{"external_id":"idem:devin:\"cloud\":a\\b:0"}})");
    std::vector<ImportedMessage> none;
    assign_idempotent_external_ids(none, "n", "s");
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace tolv::sessions
