/*
 * Checks how a session's origin is written into its metadata object. `stamp_session_origin` puts
 * the ids first, then the reader's own members, then the source, storage and path, leaving out the
 * keys that were not given. Results are compared as dumped text because the order of keys is part
 * of what is promised.
 */
#include "sessions/common/imported_session.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tolv::sessions {
namespace {

// The origin keys stand in one order around the reader's own members, whatever the reader gives;
// the compact text is what a request body carries.
TEST(StampSessionOrigin, WritesTheGivenKeysInOneOrderAroundTheReadersMembers) {
    struct Case {
        const char* name;
        SessionOrigin origin;
        Json members;
        const char* expected;
    };
    const std::string path = "/h/s.jsonl";
    // `app_id_key` names a second key that repeats the session id, so without an id it writes
    // nothing. An id that is given but empty is still written under both keys. A reader's null
    // member stays as null and is not dropped. In the last case 0xff and the cut sequence 0xe2
    // 0x82 each become one U+FFFD.
    const Case cases[] = {
        {"every key",
         {.session_id = "s1", .app_id_key = "app_session_id", .source_app = "app", .storage = "jsonl", .file_path = path},
         Json::object({{"cwd", "/w"}, {"n", nullptr}}),
         R"({"session_id":"s1","app_session_id":"s1","cwd":"/w","n":null,"source_app":"app","storage":"jsonl",)"
         R"("original_file_path":"/h/s.jsonl"})"},
        {"id and path only", {.session_id = "s2", .file_path = path}, Json::object(),
         R"({"session_id":"s2","original_file_path":"/h/s.jsonl"})"},
        {"no path", {.session_id = "s3", .source_app = "app", .storage = "api"}, Json::object({{"org", "o"}}),
         R"({"session_id":"s3","org":"o","source_app":"app","storage":"api"})"},
        {"no session id", {.app_id_key = "ignored_without_an_id", .file_path = path},
         Json::object({{"sessionId", nullptr}}), R"({"sessionId":null,"original_file_path":"/h/s.jsonl"})"},
        {"an empty id is still written", {.session_id = "", .app_id_key = "app_session_id"}, Json::object(),
         R"({"session_id":"","app_session_id":""})"},
        {"path bytes that are no UTF-8", {.session_id = "s4", .file_path = "/h/\xff\xe2\x82.jsonl"}, Json::object(),
         "{\"session_id\":\"s4\",\"original_file_path\":\"/h/\xEF\xBF\xBD\xEF\xBF\xBD.jsonl\"}"},
    };
    for (const Case& c : cases) {
        Json metadata = Json::object();
        stamp_session_origin(metadata, c.origin, c.members);
        // `dump` throws on ill-formed UTF-8 by default, so the path must already have been
        // repaired when it was stamped.
        EXPECT_EQ(metadata.dump(), c.expected) << c.name;
    }
}

TEST(StampSessionOrigin, KeysAlreadyWrittenKeepTheirPlaceAndLaterOnesFollow) {
    Json metadata = Json::object({{"first", 1}});
    // Stamping adds to what the object holds: "first" keeps its place, and "after", set later,
    // follows the path.
    stamp_session_origin(metadata, {.session_id = "s", .file_path = std::string_view("p")});
    metadata["after"] = true;
    EXPECT_EQ(metadata.dump(), R"({"first":1,"session_id":"s","original_file_path":"p","after":true})");
}

}  // namespace
}  // namespace tolv::sessions
