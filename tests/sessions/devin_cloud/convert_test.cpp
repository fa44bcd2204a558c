// Converting a Devin Cloud session and its messages into the imported-session model.
#include "sessions/devin_cloud/devin_cloud.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sessions/session_test_support.h"

namespace tolv::sessions {
namespace {

// The organisation is fixed to "My Org", whose space and capitals show how the thread id is
// normalised. The pointers are used up before the call returns, so passing c_str() of a temporary
// is fine.
SessionResult<ImportedSession> convert(const char* session, const char* messages) {
    const std::vector<Json> list = Json::parse(messages).get<std::vector<Json>>();
    return convert_devin_cloud_session("My Org", Json::parse(session), list);
}

TEST(DevinCloudConvert, MessagesMetadataAndThreadId) {
    // The "User" entry is skipped because sources are matched by case, and this happens before its
    // absent event_id could raise an error. The blank message and the bare 7 are skipped too,
    // which leaves e0, e1 and e2.
    const ImportedSession session = ok_value(
        convert(R"({"session_id":" Ab C","title":"  ","parent_session_id":null,"tags":["x"],"other":1})",
                R"([{"source":"user","message":"<system>preamble</system>","event_id":"e0"},)"
                R"({"source":"User","message":"skipped, no event id"},{"source":"user","message":"  "},7,)"
                R"({"source":"user","message":" Fix it ","event_id":" e1 ","created_at":1700000000},)"
                R"({"source":"devin","message":"done","event_id":"e2"}])"));
    // Each part is trimmed, lowered and has its space turned into a dash, then "--" joins them.
    // The metadata keeps the session id untouched.
    EXPECT_EQ(session.thread_id, "devin-cloud-my-org--ab-c");
    EXPECT_EQ(session.title, "Fix it");
    EXPECT_EQ(session.source, "devin");
    EXPECT_FALSE(session.project);
    EXPECT_FALSE(session.workspace);
    ASSERT_EQ(session.messages.size(), 3u);
    // The content is trimmed, but the event id keeps its spaces in both fields.
    EXPECT_EQ(Json(session.messages[1]).dump(),
              R"({"role":"user","content":"Fix it","timestamp":"2023-11-14T22:13:20","metadata":{)"
              R"("external_id":"devin-event- e1 ","devin_event_id":" e1 ","devin_source":"user","source_app":"devin"}})");
    EXPECT_EQ(session.messages[2].role, "assistant");
    // The unknown key "other" is dropped, while a null parent is kept as null.
    EXPECT_EQ(session.metadata.get().dump(),
              R"({"session_id":" Ab C","devin_session_id":" Ab C","devin_organization_id":"My Org",)"
              R"("source_app":"devin","storage":"devin-cloud-v3","devin_parent_session_id":null,"devin_tags":["x"]})");
}

TEST(DevinCloudConvert, Titles) {
    const std::string long_title(300, 't');
    // A stored title is kept at its full 300 characters; the limit of 120 applies to titles taken
    // from a prompt, as the next check shows.
    EXPECT_EQ(ok_value(convert(("{\"session_id\":\"s\",\"title\":\"" + long_title + "\"}").c_str(),
                               R"([{"source":"user","message":"hi","event_id":"e"}])"))
                  .title,
              long_title);
    const std::string prompt(130, 'p');
    EXPECT_EQ(ok_value(convert(R"({"session_id":"s"})",
                               ("[{\"source\":\"user\",\"message\":\"" + prompt + "\",\"event_id\":\"e\"}]").c_str()))
                  .title,
              std::string(120, 'p') + "...");
    EXPECT_EQ(ok_value(convert(R"({"session_id":"s"})",
                               R"([{"source":"user","message":"<system>only scaffolding</system>","event_id":"e"}])"))
                  .title,
              "Devin Cloud session");
}

TEST(DevinCloudConvert, Failures) {
    EXPECT_EQ(error_value(convert(R"({"session_id":"  "})", "[]")).message, "Devin Cloud session is missing session_id");
    // A blank event_id on a message that would otherwise be kept fails the whole conversion.
    EXPECT_EQ(error_value(convert(R"({"session_id":"s"})", R"([{"source":"devin","message":"x","event_id":" "}])"))
                  .message,
              "Devin Cloud message is missing required event_id");
    EXPECT_EQ(error_value(convert(R"({"session_id":"s"})", R"([{"source":"devin","message":"x","event_id":"e"}])"))
                  .message,
              "Devin Cloud session has no user messages");
}

}  // namespace
}  // namespace tolv::sessions
