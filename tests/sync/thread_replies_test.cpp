// The thread replies of a session push decoded into their records: what counts as present, and the
// canonical Space of a looked-up thread.
#include "sync/thread_replies.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/error.h"

namespace tolv {
namespace {

// The id is trimmed at both ends and keeps its inner space: "  s 1 " gives "s 1".
TEST(ThreadRepliesTest, ThreadSpaceIdFromLookup) {
    EXPECT_EQ(thread_space_id_from_lookup(read_server_thread(Json::parse(R"({"thread": {"space_id": "  s 1 "}})"))),
              "s 1");
    // A wrong type, a blank text, a missing member, an id outside "thread" and replies that are no
    // object at all must end in the same error.
    for (const char* reply : {R"({"thread": {"space_id": 5}})", R"({"thread": {"space_id": "  "}})",
                              R"({"thread": {}})", R"({"space_id": "s"})", "[]", "null"}) {
        try {
            thread_space_id_from_lookup(read_server_thread(Json::parse(reply)));
            // Reached only when nothing was thrown. It records the failure and goes on, so the
            // remaining replies are still tried.
            ADD_FAILURE() << "accepted " << reply;
        } catch (const Error& error) {
            EXPECT_EQ(error.chain(), "thread lookup response is missing canonical space_id") << reply;
        }
    }
}

TEST(ThreadRepliesTest, ThreadMessages) {
    const ServerThread thread = read_server_thread(
        Json::parse(R"({"messages":[{"id":"m1","role":"user","content":"hi","metadata":{"external_id":" e "}},)"
                    R"({"id":2,"role":null,"content":["x"],"metadata":"e"},5,{"metadata":{"external_id":7}}]})"));
    // An assertion that stops the test, since the lines below index the list. Malformed elements
    // keep their place: even the bare 5 yields a record, so the count is four.
    ASSERT_EQ(thread.messages.size(), 4U);
    const ServerMessage& first = thread.messages[0];
    EXPECT_EQ(first.id, "m1");
    EXPECT_EQ(first.role, "user");
    EXPECT_EQ(first.content, "hi");
    // Unlike the Space id above, an external id keeps its outer spaces.
    EXPECT_EQ(first.external_id, " e ");
    for (std::size_t i = 1; i < thread.messages.size(); ++i) {
        const ServerMessage& other = thread.messages[i];
        // A member of the wrong type reads as absent and is not converted: the id 2 does not
        // become "2".
        EXPECT_FALSE(other.id || other.role || other.content || other.external_id) << i;
    }
    // An object in place of the array gives no messages, even though it has members.
    EXPECT_TRUE(read_server_thread(Json::parse(R"({"messages":{"0":{}}})")).messages.empty());
}

TEST(ThreadRepliesTest, WriteReplies) {
    const ThreadWriteReply full = read_thread_write_reply(
        Json::parse(R"({"created":false,"messages":[],"thread":{"thread_id":"t","message_count":9},)"
                    R"("total_messages":8,"messages_added":2,"append_mode":"checkpointed"})"));
    EXPECT_FALSE(full.created);
    EXPECT_EQ(full.stored_messages, 0U);
    EXPECT_EQ(full.thread_id, "t");
    // The count inside "thread" and the top-level total are separate fields; 9 and 8 differ here
    // so that a mix-up would show.
    EXPECT_EQ(full.thread_message_count, 9);
    EXPECT_EQ(full.total_messages, 8);
    EXPECT_EQ(full.messages_added, 2);
    EXPECT_EQ(full.append_mode, "checkpointed");
    for (const char* reply : {R"({})", R"([])", R"({"thread":{"thread_id":7}})",
                              R"({"created":0,"messages":{},"thread":[],"total_messages":1.0,)"
                              R"("messages_added":"2","append_mode":true})"}) {
        const ThreadWriteReply odd = read_thread_write_reply(Json::parse(reply));
        // Only a real false clears it: a missing member and the number 0 both leave created true.
        EXPECT_TRUE(odd.created) << reply;
        // Numbers are not coerced either: 1.0 is not taken as an integer, nor "2" as a number.
        EXPECT_FALSE(odd.stored_messages || odd.thread_id || odd.thread_message_count || odd.total_messages ||
                     odd.messages_added || odd.append_mode)
            << reply;
    }
}

}  // namespace
}  // namespace tolv
