// The outcomes of a session push made from create and append replies, the classification of failed
// creates and appends, the tail repair of assistant-only threads and the legacy de-duplication
// rewrite.
#include "sync/push_results.h"

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "core/api/api_error.h"
#include "core/error.h"
#include "support/imported_messages.h"
#include "sync/thread_replies.h"

namespace tolv {
namespace {

// Runs the body and turns a thrown Error into its whole chain of messages. A body that throws
// nothing gives "(no error)", so a missing refusal shows up as a text mismatch. An exception that
// is not an Error passes through and fails the test.
std::string error_text(const std::function<void()>& body) {
    try {
        body();
    } catch (const Error& error) {
        return error.chain();
    }
    return "(no error)";
}

// Goes through the real reply reader, so the tests below cover the reading of odd members (a
// float, a text, a reply that is an array) together with the outcome made from them.
ThreadWriteReply write_reply(const char* text) {
    return read_thread_write_reply(Json::parse(text));
}

ServerThread server_thread(const char* text) {
    return read_server_thread(Json::parse(text));
}

TEST(PushResultsTest, AppendReplies) {
    // Zero added messages make the push "unchanged", and message_count repeats the server's total
    // of 12.
    EXPECT_EQ(push_outcome_from_append_reply("s", "t", write_reply(R"({"messages_added":0,"total_messages":12})"))
                  .to_json()
                  .dump(),
              R"({"action":"unchanged","session_id":"s","thread_id":"t","message_count":12,"messages_added":0,)"
              R"("total_messages":12})");
    // Without total_messages both counts come out as 0 rather than being left out, although two
    // messages were added. A reader of the JSON can't take that 0 for an empty thread.
    EXPECT_EQ(push_outcome_from_append_reply("s", "t", write_reply(R"({"messages_added":2})")).to_json().dump(),
              R"({"action":"appended","session_id":"s","thread_id":"t","message_count":0,"messages_added":2,)"
              R"("total_messages":0})");
    // The count has to be a JSON integer: 1.0 and "1" are as good as absent, and so is a reply
    // that is no object. A negative integer is read as a number and then refused by value, which
    // gives the other error further down.
    for (const char* reply : {R"({"messages_added":1.0})", R"({"messages_added":"1"})", R"({})", R"([])"}) {
        EXPECT_EQ(error_text([&] { push_outcome_from_append_reply("s", "t", write_reply(reply)); }),
                  "thread append response is missing messages_added")
            << reply;
    }
    EXPECT_EQ(error_text([] { push_outcome_from_append_reply("s", "t", write_reply(R"({"messages_added":-1})")); }),
              "thread append returned an invalid messages_added value: -1");
}

TEST(PushResultsTest, CreateReplies) {
    struct Case {
        const char* reply;
        const char* result;
    };
    // The local count passed in is 5. For a created thread the count comes from
    // thread.message_count, else from the length of messages, else from the local count: the third
    // row holds both 7 and two messages and gives 7, the second gives 2, the first 5. A reply
    // without "created" counts as created. With "created":false the action follows messages_added,
    // an absent one being 0, and the JSON has no message_count.
    const Case cases[] = {
        {R"({})", R"({"action":"created","session_id":"s","thread_id":"t","message_count":5})"},
        {R"({"created":true,"messages":[1,2]})",
         R"({"action":"created","session_id":"s","thread_id":"t","message_count":2})"},
        {R"({"thread":{"message_count":7},"messages":[1,2]})",
         R"({"action":"created","session_id":"s","thread_id":"t","message_count":7})"},
        {R"({"created":false,"thread":{"message_count":9},"messages_added":3})",
         R"({"action":"appended","session_id":"s","thread_id":"t","messages_added":3,"total_messages":9})"},
        {R"({"created":false,"total_messages":9,"messages":[]})",
         R"({"action":"unchanged","session_id":"s","thread_id":"t","messages_added":0,"total_messages":9})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(push_outcome_from_create_reply("s", "t", 5, write_reply(c.reply)).to_json().dump(), c.result)
            << c.reply;
    }
    // For a thread that already existed the local count is no substitute, since it says nothing
    // about what the server held before. With neither thread.message_count nor total_messages in
    // the reply the outcome is an error instead of a 5.
    EXPECT_EQ(error_text([] { push_outcome_from_create_reply("s", "t", 5, write_reply(R"({"created":false})")); }),
              "existing Thread create response is missing thread.message_count");
}

TEST(PushResultsTest, AddedMessages) {
    // Varies the action and messages_added and leaves message_count and total_messages unset, so
    // the answer can't come from those two.
    const auto added = [](PushAction action, std::optional<std::int64_t> messages_added) {
        return PushOutcome{action, "s", "t", std::nullopt, messages_added, std::nullopt}.added_messages();
    };
    // An append or a reconciliation has to have added at least one message. A create answers false
    // even with a count of 4, and an unset count is treated like zero.
    EXPECT_TRUE(added(PushAction::Appended, 1));
    EXPECT_TRUE(added(PushAction::Reconciled, 4));
    EXPECT_FALSE(added(PushAction::Reconciled, 0));
    EXPECT_FALSE(added(PushAction::Created, 4));
    EXPECT_FALSE(added(PushAction::Appended, std::nullopt));
}

TEST(PushResultsTest, ActionTexts) {
    // These texts are also the "action" member of the JSON lines, so renaming one changes the
    // output that callers read.
    const std::pair<PushAction, const char*> cases[] = {
        {PushAction::Ready, "ready"},           {PushAction::Created, "created"},
        {PushAction::Appended, "appended"},     {PushAction::Unchanged, "unchanged"},
        {PushAction::Reconciled, "reconciled"}, {PushAction::Skipped, "skipped"},
        {PushAction::Failed, "failed"},
    };
    for (const auto& [action, text] : cases) {
        EXPECT_EQ(push_action_text(action), text);
    }
}

TEST(PushResultsTest, ClassifiesFailedAppendsAndCreates) {
    using Code = std::optional<std::string>;
    // Both predicates run on each row, so a row that expects one of them to hold also shows that
    // the other does not claim the same error.
    struct Case {
        ApiError error;
        bool missing;
        bool exists;
    };
    // On the append path a 404 is enough whatever its code, the code thread_not_found is enough
    // whatever the status, and the text "Thread not found: a" serves when there is no code. The
    // same 404 from reconcile-tail does not count, nor does a transport failure. On "/threads" a
    // 409 means "exists" if it has no code, but the code "conflict" overrules the status. The path
    // must match exactly: "/threads/" with a 409 is refused. The text is matched without regard to
    // case at 422.
    const Case cases[] = {
        {ApiError::status("/threads/a/append", 404, "x", Code("other")), true, false},
        {ApiError::status("/threads/a/append", 500, "x", Code("thread_not_found")), true, false},
        {ApiError::status("/threads/a/append", 400, "Thread not found: a", std::nullopt), true, false},
        {ApiError::status("/threads/a/append", 400, "thread not found", std::nullopt), false, false},
        {ApiError::status("/threads/a/reconcile-tail", 404, "x", std::nullopt), false, false},
        {ApiError::transport("/threads/a/append", "http://h", "refused"), false, false},
        {ApiError::status("/threads", 409, "x", std::nullopt), false, true},
        {ApiError::status("/threads", 409, "x", Code("conflict")), false, false},
        {ApiError::status("/threads", 400, "x", Code("thread_already_exists")), false, true},
        {ApiError::status("/threads/", 409, "x", std::nullopt), false, false},
        {ApiError::status("/threads", 422, "Thread ALREADY EXISTS", std::nullopt), false, true},
        {ApiError::status("/threads", 400, "already exists", std::nullopt), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_thread_missing_on_append(c.error), c.missing) << c.error.debug_string();
        EXPECT_EQ(is_thread_already_exists(c.error), c.exists) << c.error.debug_string();
    }
}

// Keeps the messages as plain JSON, so a message may lack members such as content. The text must
// hold an array, or the conversion throws.
std::vector<Json> messages(const char* text) {
    return Json::parse(text).get<std::vector<Json>>();
}

using test::imported_messages;

// Two full turns. The server threads in the repair tests hold assistant messages A1 and A2 from it
// without the user messages before them, which is the state the repair is for.
const char* const kLocal =
    R"([{"role":"user","content":"U1"},{"role":"assistant","content":"A1"},{"role":"user","content":"U2"},)"
    R"({"role":"assistant","content":"A2"}])";

TEST(PushResultsTest, RepairsAnAssistantOnlyThread) {
    const Json server = Json::parse(
        R"({"messages":[{"role":"assistant","content":"A1","id":"m1"},{"role":"assistant","content":"A2","id":"m2"}]})");
    // The plan rewrites the thread from its start: matched_count is 0, and expected_tail_ids names
    // both messages the server holds. preserve_existing_ids runs parallel to the local messages,
    // with null where the server has no counterpart: U1 gives null, A1 gives "m1", U2 gives null,
    // A2 gives "m2". The two lists therefore differ in length, and their positions must not be
    // mixed up.
    const auto plan = plan_assistant_only_thread_repair(read_server_thread(server), imported_messages(kLocal));
    ASSERT_TRUE(plan);
    // The messages are serialised here instead of being written out, because an imported message's
    // JSON has members that kLocal does not spell, such as a null timestamp.
    EXPECT_EQ(plan->dump(), std::string(R"({"matched_count":0,"messages":)") + Json(imported_messages(kLocal)).dump() +
                                R"(,"expected_tail_ids":["m1","m2"],"preserve_existing_ids":[null,"m1",null,"m2"]})");
}

TEST(PushResultsTest, RepairPlansAndRefusals) {
    struct Case {
        const char* server;
        const char* local;
        const char* outcome;  // "none", "plan" or the error
    };
    // "none" means there is nothing to repair: the server has no messages, it already holds a user
    // message, or the local transcript has no user message to recover. Once a repair is called
    // for, doubt becomes an error. A2 before A1 is refused although both texts exist locally,
    // because the order has to agree too.
    const Case cases[] = {
        {R"({})", kLocal, "none"},
        {R"({"messages":[]})", kLocal, "none"},
        {R"({"messages":[{"role":"user","content":"U1","id":"m"}]})", kLocal, "none"},
        {R"({"messages":[{"role":"assistant","content":"A1","id":"m"}]})",
         R"([{"role":"assistant","content":"A1"}])", "none"},
        {R"({"messages":[{"role":"assistant","content":"A2","id":"a"},{"role":"assistant","content":"A1","id":"b"}]})",
         kLocal,
         "existing assistant-only thread does not match the local transcript; refusing to append recovered user "
         "turns out of order"},
        {R"({"messages":[{"role":" ","content":"A1","id":"a"}]})", kLocal,
         "existing assistant-only thread cannot be proven against the local transcript (thread message has no "
         "usable role); refusing an unsafe chronology repair"},
        {R"({"messages":[{"role":"assistant","content":5,"id":"a"}]})", kLocal,
         "existing assistant-only thread cannot be proven against the local transcript (thread message has no "
         "textual content); refusing an unsafe chronology repair"},
        {R"({"messages":[{"role":"assistant","content":"A1","id":"a"},{"role":"assistant","content":"A2"}]})", kLocal,
         "existing assistant-only thread has no stable message ids; refusing an unsafe chronology repair"},
        // Every id must be a text that is not blank; one that is not spoils them all.
        {R"({"messages":[{"role":"assistant","content":"A1","id":"a"},{"role":"assistant","content":"A2","id":" "}]})",
         kLocal, "existing assistant-only thread has no stable message ids; refusing an unsafe chronology repair"},
        {R"({"messages":[{"role":"assistant","content":"A1","id":2},{"role":"assistant","content":"A2","id":"b"}]})",
         kLocal, "existing assistant-only thread has no stable message ids; refusing an unsafe chronology repair"},
        // A local message without a usable role is passed over, not an error.
        {R"({"messages":[{"role":"assistant","content":"A1","id":"a"}]})",
         R"([{"role":"","content":"A1"},{"role":"user","content":"U"},{"role":"assistant","content":"A1"}])", "plan"},
    };
    for (const Case& c : cases) {
        std::string outcome;
        try {
            // An empty optional and a thrown Error are different answers: after "none" a push may
            // go on to append, while a refusal ends it. The ternary therefore tests whether a plan
            // exists, not what it contains.
            outcome = plan_assistant_only_thread_repair(server_thread(c.server), imported_messages(c.local)) ? "plan" : "none";
        } catch (const Error& error) {
            outcome = error.chain();
        }
        EXPECT_EQ(outcome, c.outcome) << c.server;
    }
}

TEST(PushResultsTest, LegacyContentDeduplication) {
    const std::vector<Json> batch =
        messages(R"([{"role":"user","content":"a","metadata":{"external_id":"x","k":1,"z":2}},{"role":"user"}])");
    // The body starts with an empty message list, so the messages seen after the rewrite can only
    // have come from the batch.
    Json body = Json::parse(R"({"messages":[],"deduplicate":true,"expected_message_count":3,"idempotency_key":"k"})");
    const Json before = body;
    // With the flag true the function reports false and must leave the body exactly as it was, key
    // included.
    EXPECT_FALSE(apply_legacy_content_dedup(body, batch, true));
    EXPECT_EQ(body, before);
    // With the flag false the batch takes the place of the body's messages without their
    // external_id, and idempotency_key is dropped, while deduplicate and expected_message_count
    // stay. Removing external_id puts z ahead of k, since the last member moves into the freed
    // place; the comparison is on text, so that order matters. The second message has no metadata
    // and gets none.
    EXPECT_TRUE(apply_legacy_content_dedup(body, batch, false));
    EXPECT_EQ(body.dump(), R"({"messages":[{"role":"user","content":"a","metadata":{"z":2,"k":1}},{"role":"user"}],)"
                           R"("deduplicate":true,"expected_message_count":3})");
    // One message with a usable external_id is enough, even beside a message without metadata. A
    // blank id does not count.
    EXPECT_TRUE(thread_has_stable_message_ids(server_thread(R"({"messages":[{},{"metadata":{"external_id":"e"}}]})")));
    EXPECT_FALSE(thread_has_stable_message_ids(server_thread(R"({"messages":[{"metadata":{"external_id":" "}}]})")));
}

}  // namespace
}  // namespace tolv
