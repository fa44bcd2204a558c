#include "sessions/common/message_ids.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tolv::sessions {
namespace {

Json parse_ids(const char* text) {
    return Json::parse(text);
}

TEST(AssignIdempotentExternalIds, DerivesIdsOnlyForMessagesWithoutIdentity) {
    const std::vector<Json> messages = {
        parse_ids(R"({"role": "user", "content": "a"})"),
        parse_ids(R"({"role": "user", "metadata": {"source_message_id": "src-1", "x": 1}})"),
        parse_ids(R"({"role": "user", "message_id": "top-1"})"),
        parse_ids(R"({"role": "user", "metadata": {"a": 1, "external_id": "  ", "z": 2}})"),
        parse_ids(R"({"role": "user", "openclaw_entry_id": 7})"),
        parse_ids(R"({"role": "user", "metadata": "not an object", "tail": true})"),
        parse_ids(R"({"role": "user", "metadata": {"external_id": null}})"),
    };
    const std::vector<Json> result = assign_idempotent_external_ids(messages, "codex:history", "s");
    ASSERT_EQ(result.size(), messages.size());
    EXPECT_EQ(result[0].dump(), R"({"role":"user","content":"a","metadata":{"external_id":"idem:codex:history:s:0"}})");
    EXPECT_EQ(result[1], messages[1]);
    EXPECT_EQ(result[2].dump(), R"({"role":"user","message_id":"top-1","metadata":{}})");
    EXPECT_EQ(result[3].dump(), R"({"role":"user","metadata":{"a":1,"external_id":"idem:codex:history:s:3","z":2}})");
    EXPECT_EQ(result[4]["metadata"]["external_id"], "idem:codex:history:s:4");
    EXPECT_EQ(result[5].dump(),
              R"({"role":"user","metadata":{"external_id":"idem:codex:history:s:5"},"tail":true})");
    EXPECT_EQ(result[6]["metadata"]["external_id"], "idem:codex:history:s:6");

    EXPECT_EQ(assign_idempotent_external_ids(messages, "codex:history", "s"), result);
    EXPECT_EQ(messages[0].dump(), R"({"role":"user","content":"a"})");  // the input is left as it was
}

TEST(AssignIdempotentExternalIds, NonObjectsAreLeftOutButKeepTheirPosition) {
    const std::vector<Json> messages = {parse_ids(R"({"n": 0})"), parse_ids(R"("stray")"), parse_ids(R"({"n": 2})")};
    const std::vector<Json> result = assign_idempotent_external_ids(messages, "devin:cloud-v3", "abc");
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[1]["metadata"]["external_id"], "idem:devin:cloud-v3:abc:2");
    EXPECT_TRUE(assign_idempotent_external_ids({}, "n", "s").empty());
}

}  // namespace
}  // namespace tolv::sessions
