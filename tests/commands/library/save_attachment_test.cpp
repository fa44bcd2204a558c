/*
 * Checks that an attachment reference is appended to a string as compact JSON, and that a path
 * with invalid bytes still gives readable error context.
 */
#include "commands/library/save_attachment.h"

#include <gtest/gtest.h>

namespace tolv {
namespace {

TEST(AttachmentRef, WritesCompactJsonWithAllMembers) {
    // Text already in the string must stay in front.
    std::string out = "prefix:";
    write_attachment_ref_json(AttachmentRef{}, out);
    EXPECT_EQ(out, R"(prefix:{"provider":"","thread_id":"","message_id":"","attachment_id":""})");

    std::string escaped;
    write_attachment_ref_json(AttachmentRef{"mail", "t\"1", "m\n2", "\xC3\xA9"}, escaped);
    EXPECT_EQ(escaped,
              "{\"provider\":\"mail\",\"thread_id\":\"t\\\"1\",\"message_id\":\"m\\n2\",\"attachment_id\":\""
              "\xC3\xA9\"}");
}

TEST(AttachmentRef, ReadFailureContextNamesThePath) {
    // The byte 0xFF is never valid UTF-8, so U+FFFD takes its place.
    EXPECT_EQ(context::reading_attachment_file("/tmp/a\xff.pdf"), "reading attachment file /tmp/a\xef\xbf\xbd.pdf");
}

}  // namespace
}  // namespace tolv
