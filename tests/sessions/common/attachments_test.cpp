/*
 * Checks how an attachment value from a session record becomes a list of uniform JSON objects.
 * `collect` parses a literal and passes it on with fixed provider, thread and message ids, so that
 * an expected result depends on the value alone. The first tests compare whole objects byte for
 * byte and settle what counts as an item; the table then looks at one member at a time.
 * `attachment_size` is also called directly, because a missing size and a size of zero must stay
 * distinct.
 */
#include "sessions/common/attachments.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tolv::sessions {
namespace {

Json parse(const char* text) {
    return Json::parse(text);
}

std::vector<Json> collect(const char* value) {
    return collect_attachments("claude-code", "claude-code-s1", "m1", parse(value));
}

TEST(CollectAttachments, OneObjectPerItemWithEveryMemberInOrder) {
    // The values read out are trimmed and converted (" f-1 " becomes "f-1", " 2048 " becomes the
    // number 2048), while `provider_payload` keeps the item exactly as it came.
    const auto attachments = collect(R"([{"file_id": " f-1 ", "name": "a.png", "mimeType": "image/png", "size": " 2048 "},
                                         "loose text",
                                         {"path": "C:\\Users\\me\\report.pdf"}])");
    ASSERT_EQ(attachments.size(), 3u);
    EXPECT_EQ(attachments[0].dump(),
              R"({"provider":"claude-code","attachment_id":"f-1","filename":"a.png","media_type":"image/png",)"
              R"("size":2048,"availability":"host_must_upload","message_anchor":{"thread_id":"claude-code-s1",)"
              R"("message_id":"m1","attachment_index":0},"provider_payload":{"file_id":" f-1 ","name":"a.png",)"
              R"("mimeType":"image/png","size":" 2048 "}})");
    EXPECT_EQ(attachments[1].dump(),
              R"({"provider":"claude-code","attachment_id":null,"filename":null,"media_type":null,"size":null,)"
              R"("availability":"unavailable","message_anchor":{"thread_id":"claude-code-s1","message_id":"m1",)"
              R"("attachment_index":1},"provider_payload":"loose text"})");
    EXPECT_EQ(attachments[2]["filename"], "report.pdf");
    EXPECT_EQ(attachments[2]["availability"], "local_path");
    EXPECT_EQ(attachments[2]["message_anchor"]["attachment_index"], 2);
}

TEST(CollectAttachments, ItemsOfTheValue) {
    EXPECT_TRUE(collect("null").empty());
    EXPECT_TRUE(collect("[]").empty());
    const auto single = collect(R"({"id": "x"})");
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0]["message_anchor"]["attachment_index"], 0);
    // A value that is neither null nor an array counts as one item, even a bare number.
    EXPECT_EQ(collect("7").size(), 1u);
}

TEST(CollectAttachments, SearchesAndAvailability) {
    struct Case {
        const char* item;
        const char* member;
        const char* value;
    };
    // Blank or unusable candidates are passed over for the next one: size -1 gives way to the 12
    // inside `source`, and "-5" to "+7", read as 7. A path that ends in no usable name, such as
    // "/" or "/tmp/..", gives a null filename, yet "/" still counts as a local path.
    // 18446744073709551616 is one more than 64 bits hold, so it gives null instead of wrapping to
    // 0.
    const Case cases[] = {
        {R"({"attachment_id": "  ", "file_id": " f "})", "attachment_id", R"("f")"},
        {R"({"file_id": "f", "id": "i"})", "attachment_id", R"("f")"},
        {R"({"source": {"media_type": "image/jpeg", "url": "https://x/y"}})", "media_type", R"("image/jpeg")"},
        {R"({"source": {"media_type": "image/jpeg", "url": "https://x/y"}})", "availability", R"("host_must_upload")"},
        {R"({"id": "only-id"})", "availability", R"("host_must_upload")"},
        {R"({"name": "n"})", "availability", R"("unavailable")"},
        {R"({"filename": " ", "localPath": "/tmp/shot.png"})", "filename", R"("shot.png")"},
        {R"({"file_path": "/tmp/dir//"})", "filename", R"("dir")"},
        {R"({"path": "/tmp/.."})", "filename", "null"},
        {R"({"path": "/"})", "filename", "null"},
        {R"({"path": "C:\\"})", "filename", "null"},
        {R"({"path": "/"})", "availability", R"("local_path")"},
        {R"({"file": {"fileName": "inner.txt"}})", "filename", R"("inner.txt")"},
        {R"({"attachment": "not an object", "name": "n"})", "filename", R"("n")"},
        {R"({"size": -1, "source": {"size": 12}})", "size", "12"},
        {R"({"size": 12.5})", "size", "null"},
        {R"({"size": "-5", "byteSize": "+7"})", "size", "7"},
        {R"({"size": "12kb"})", "size", "null"},
        {R"({"file": {"sizeBytes": "300"}})", "size", "300"},
        {R"({"size": "18446744073709551616"})", "size", "null"},
    };
    for (const Case& c : cases) {
        const auto attachments = collect(c.item);
        ASSERT_EQ(attachments.size(), 1u);
        // Both sides are compared as JSON values, so an expected "null" means a JSON null and not
        // a text.
        EXPECT_EQ(attachments[0][c.member], parse(c.value)) << c.item << " " << c.member;
    }
}

TEST(AttachmentSize, NestedPlacesMustBeObjects) {
    // An array under `source` is not searched, although its element holds a size.
    EXPECT_EQ(attachment_size(parse(R"({"source": [{"size": 1}]})")), std::nullopt);
    EXPECT_EQ(attachment_size(parse(R"({"size": 0})")), 0u);
    EXPECT_EQ(attachment_size(parse(R"({"size": 18446744073709551615})")), UINT64_MAX);
    EXPECT_EQ(attachment_size(parse(R"([1])")), std::nullopt);
}

}  // namespace
}  // namespace tolv::sessions
