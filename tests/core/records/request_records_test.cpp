/*
 * Checks the JSON that small records and helpers produce, mostly by comparing the dumped text, so
 * that member order and compact spacing count as well as values. Some helpers build a Json value
 * or change one in place, while the attachment writer appends text to a string. The last test
 * covers the lookup from checkpoint field names to their positions.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/records/attachment_ref.h"
#include "core/records/initial_review_request.h"
#include "core/records/json_transforms.h"
#include "core/records/session_checkpoint_fields.h"

namespace tolv {
namespace {

TEST(InitialReviewRequest, WritesAllFiveMembersInOrder) {
    InitialReviewRequest preview;
    preview.action = "dismiss";
    // Only the action was set: the phase defaults to preview, and unset optionals are written as
    // null, not left out.
    EXPECT_EQ(initial_review_request_json(preview).dump(),
              R"({"phase":"preview","action":"dismiss","memory_ids":null,"resolution_note":null,"plan_id":null})");

    // Filled by position, so the order of the struct's members matters: the note and the plan id
    // could trade places and still compile.
    InitialReviewRequest apply{ReviewPhase::Apply, "keep-both-linked", std::vector<std::string>{"m1", "m2"}, "note",
                               "plan_9"};
    EXPECT_EQ(
        initial_review_request_json(apply).dump(),
        R"({"phase":"apply","action":"keep-both-linked","memory_ids":["m1","m2"],"resolution_note":"note","plan_id":"plan_9"})");
}

TEST(InsertJsonField, ReplacesAnExistingKeyInPlace) {
    Json object = Json::object();
    insert_json_field_string(object, "a", "1");
    insert_json_field_opt_string(object, "b", std::nullopt);
    insert_json_field_string(object, "a", "2");
    insert_json_field_opt_string_list(object, "c", std::vector<std::string>{});
    // The second "a" keeps its first place and takes the new value. A missing string becomes null,
    // but an empty list stays [].
    EXPECT_EQ(object.dump(), R"({"a":"2","b":null,"c":[]})");
}

TEST(AttachmentRef, WritesCompactJsonWithAllMembers) {
    // The text already in the string must survive, since the writer appends.
    std::string out = "prefix:";
    write_attachment_ref_json(AttachmentRef{}, out);
    EXPECT_EQ(out, R"(prefix:{"provider":"","thread_id":"","message_id":"","attachment_id":""})");

    std::string escaped;
    write_attachment_ref_json(AttachmentRef{"mail", "t\"1", "m\n2", "\xC3\xA9"}, escaped);
    EXPECT_EQ(escaped,
              "{\"provider\":\"mail\",\"thread_id\":\"t\\\"1\",\"message_id\":\"m\\n2\",\"attachment_id\":\""
              "\xC3\xA9\"}");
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
    // Removal doesn't keep order: in the first value "b", the last member, takes the place of
    // "external_id" and lands before "a". In the second the removed member is itself last, so
    // nothing moves. Metadata that is no object, a top-level "external_id" and a bare string stay
    // untouched.
    EXPECT_EQ(Json(strip_metadata_external_ids(values)).dump(),
              R"([{"metadata":{"b":2,"a":1},"role":"user"},{"metadata":{"a":1}},{"metadata":{"a":1}},)"
              R"({"metadata":"external_id"},{"external_id":"top-level stays"},"text"])");
}

TEST(StringMapToJson, OneStringMemberPerEntry) {
    const Json object = string_map_to_json({{"k1", "v1"}, {"k2", ""}});
    EXPECT_EQ(object.size(), 2u);
    EXPECT_EQ(object.at("k1"), "v1");
    EXPECT_EQ(object.at("k2"), "");
    // No entries must still give an object, not null.
    EXPECT_TRUE(string_map_to_json({}).is_object());
}

TEST(SessionCheckpointFields, KnowsExactlyTheTwentyKeys) {
    EXPECT_EQ(session_checkpoint_field_from_name("version"), 0u);
    EXPECT_EQ(session_checkpoint_field_from_name("committed_offset"), 8u);
    EXPECT_EQ(session_checkpoint_field_from_name("replaying_history"), 19u);
    EXPECT_EQ(session_checkpoint_field_from_name("Version"), std::nullopt);
    EXPECT_EQ(session_checkpoint_field_from_name("lease_token"), std::nullopt);
    // Each name must lead back to its own index, so a name listed twice would fail here.
    for (std::size_t i = 0; i < kSessionCheckpointFieldNames.size(); ++i) {
        EXPECT_EQ(session_checkpoint_field_from_name(kSessionCheckpointFieldNames[i]), i);
    }
}

}  // namespace
}  // namespace tolv
