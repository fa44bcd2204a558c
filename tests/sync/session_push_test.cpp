// The push of one imported session into its thread, against the fake server: which requests go out
// in which order with which bodies, how the thread is moved into the requested Space, and the result.
#include "sync/session_push.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/error.h"
#include "core/hash/sha256.h"
#include "sessions/common/message_ids.h"
#include "support/imported_messages.h"
#include "fake_server/fake_server.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

// The member "k" also occurs in the fixture's summary and sync objects with other values, so a
// request body shows which source won. The session id in this metadata is separate from the one in
// the push options, which the tests set themselves.
sessions::ImportedSession session(std::string thread_id, std::string source, const char* messages) {
    sessions::ImportedSession s;
    s.thread_id = std::move(thread_id);
    s.title = "T";
    s.source = std::move(source);
    s.messages = test::imported_messages(messages);
    s.metadata = Json::parse(R"({"session_id":"abc","k":"session"})");
    return s;
}

// A user turn followed by an assistant turn, the smallest transcript a tail repair can work on: a
// server thread holding just "yo" lacks the user message before it.
const char* const kTwo = R"([{"role":"user","content":"hi"},{"role":"assistant","content":"yo"}])";

// The Space id is pasted in as raw JSON, so the caller supplies the quotes, as in "\"S\"". By
// default the thread has no messages, which keeps the push away from the tail repair and leads it
// to the append.
Json lookup_reply(const char* space_id, const char* messages = "[]") {
    return Json::parse(std::string(R"({"thread":{"thread_id":"t","space_id":)") + space_id + R"(},"messages":)" +
                       messages + "}");
}

// Pushes run through a real API client whose transport ends in the fake server, and the tests then
// read the recorded requests. GoogleTest builds a new fixture for each test, but within one test
// the replies and the request log carry over from push to push. A lookup with no scripted reply
// makes the push treat the thread as missing.
struct PushTest : ::testing::Test {
    // The options hold pointers to metadata objects, so whatever a test points them at must live
    // until this call returns. The fixture's members and the tests' named locals do.
    Json push(sessions::ImportedSession s, SessionPushOptions options) {
        ApiClient client = build_api_client(server.base_url(), "", env, server.transport());
        return push_session_to_thread(client, std::move(s), options).to_json();
    }
    // Returns the first message of the error, not the chain, so the expected texts stay free of
    // any added context. "(no error)" marks a push that went through.
    std::string push_error(sessions::ImportedSession s, SessionPushOptions options) {
        try {
            push(std::move(s), std::move(options));
        } catch (const Error& error) {
            return error.messages().front();
        }
        return "(no error)";
    }
    // Lists method and target in the order sent, query included, so the lookup within a Space and
    // the one without can be told apart.
    std::vector<std::string> targets() const {
        std::vector<std::string> lines;
        for (const auto& request : server.requests()) {
            lines.push_back(request.method + " " + request.target);
        }
        return lines;
    }

    FakeServer server;
    MapEnv env;
    // The three objects go to different places. This one is merged into an existing thread,
    // summary goes into a created thread's metadata, and sync goes into a create's metadata or
    // beside the messages of an append or a repair.
    Json provenance = Json::parse(R"({"source_app":"claude-code","import_origin":"claude-code"})");
    Json summary = Json::parse(R"({"source_app":"claude-code","k":"thread","user_summary":"s"})");
    Json sync = Json::parse(R"({"sync_reason":"history","k":"sync"})");
};

TEST_F(PushTest, CreatesAMissingThreadInTheSpace) {
    // Just the create is scripted, so both lookups find nothing and the push has to create the
    // thread.
    server.on("POST", "/threads", FakeReply::json(200, {{"messages", Json::array()}}));
    const Json result = push(session("t", "cursor", kTwo), {.project = "app",
                                                              .workspace = "/w/app",
                                                              .thread_metadata = &summary,
                                                              .merge_metadata = &provenance,
                                                              .session_id = "abc",
                                                              .space_id = "S",
                                                              .sync_metadata = &sync});
    // The reply's message list is empty, and an empty list is not taken as a count: the 2 is the
    // number of messages sent.
    EXPECT_EQ(result.dump(), R"({"action":"created","session_id":"abc","thread_id":"t","message_count":2})");
    // The lookup in the target Space comes first. The second one, without a Space, makes sure that
    // the thread does not exist elsewhere before a new one is created.
    EXPECT_EQ(targets(), (std::vector<std::string>{"GET /threads/t?space_id=S", "GET /threads/t", "POST /threads"}));
    // The metadata is laid down in the order session, sync, summary, later values winning: "k"
    // goes from "session" over "sync" to "thread" while keeping its first position. The merge
    // metadata is not part of a create, so import_origin is absent. Without an idempotency scope
    // the messages carry no external ids.
    EXPECT_EQ(server.requests().back().body,
              R"({"thread_id":"t","title":"T","messages":[{"role":"user","content":"hi","timestamp":null},)"
              R"({"role":"assistant","content":"yo","timestamp":null}],"source":"cursor","project":"app","workspace":"/w/app",)"
              R"("metadata":{"session_id":"abc","k":"thread","sync_reason":"history","source_app":"claude-code",)"
              R"("user_summary":"s"},"space_id":"S"})");
}

TEST_F(PushTest, AppendsToAThreadInTheTargetSpace) {
    server.on("GET", "/threads/t", FakeReply::json(200, lookup_reply("\"S\"")));
    // The metadata merge fails on purpose. The append must still go out and the result must not
    // mention the failure.
    server.on("POST", "/threads/t/metadata/merge", FakeReply::json(500, {{"detail", "down"}}));
    server.on("POST", "/threads/t/append", FakeReply::json(200, {{"messages_added", 1}, {"total_messages", 3}}));
    // The three messages stand for the three cases of id assignment: metadata without an id,
    // metadata with an id of its own, and no metadata. The last one also has its time as a number.
    const Json result = push(session("t", "cursor", R"([{"role":"user","content":"hi","metadata":{"line":1}},)"
                                                    R"({"role":"user","content":"x","metadata":{"message_id":"own"}},)"
                                                    R"({"role":"assistant","content":"y","timestamp":1700000000}])"),
                             {.thread_metadata = &summary,
                              .merge_metadata = &provenance,
                              .session_id = "abc",
                              .space_id = "S",
                              .sync_metadata = &sync,
                              .idempotency_scope = "cursor:history"});
    EXPECT_EQ(result.dump(), R"({"action":"appended","session_id":"abc","thread_id":"t","message_count":3,)"
                             R"("messages_added":1,"total_messages":3})");
    EXPECT_EQ(targets(), (std::vector<std::string>{"GET /threads/t?space_id=S", "POST /threads/t/metadata/merge",
                                                   "POST /threads/t/append"}));
    // only_missing asks the server to fill gaps and not to overwrite, so values already on the
    // thread win over the provenance.
    EXPECT_EQ(server.requests().at(1).body,
              R"({"metadata":{"source_app":"claude-code","import_origin":"claude-code"},"only_missing":true,)"
              R"("space_id":"S"})");
    // The generated ids end in the message's position, 0 and 2. The middle message keeps its own
    // message_id and gets no external_id, yet still uses up position 1. The number 1700000000 is
    // read as seconds and sent as 2023-11-14T22:13:20. The sync members stand at the top level of
    // the body, and the summary is not sent for an existing thread. The key is made of scope,
    // session id, message count (3) and a digest.
    EXPECT_EQ(server.requests().at(2).body,
              R"({"messages":[{"role":"user","content":"hi","timestamp":null,"metadata":{"line":1,)"
              R"("external_id":"idem:cursor:history:abc:0"}},{"role":"user","content":"x","timestamp":null,)"
              R"("metadata":{"message_id":"own"}},{"role":"assistant","content":"y","timestamp":"2023-11-14T22:13:20",)"
              R"("metadata":{"external_id":"idem:cursor:history:abc:2"}}],"deduplicate":true,"space_id":"S",)"
              R"("sync_reason":"history","k":"sync",)"
              R"("idempotency_key":"cursor:history:abc:3:dd97d76bb48bced1"})");
}

// The key names the body it goes with: the same body sent again carries the same key, and a body
// that differs anywhere (one message more, a message's text under the same id, the Space, the sync's
// own members) another, so a server replaying answers by key never answers a new body with an old one.
TEST_F(PushTest, AnAppendsKeyNamesItsBody) {
    // One scripted lookup serves all six pushes, because the fake server repeats its last reply
    // for a route.
    server.on("GET", "/threads/t", FakeReply::json(200, lookup_reply("\"S\"")));
    server.on("POST", "/threads/t/append", FakeReply::json(200, {{"messages_added", 0}}));
    const Json distill = Json::parse(R"({"sync_reason":"history","k":"distill"})");
    const char* const kThree =
        R"([{"role":"user","content":"hi"},{"role":"assistant","content":"yo"},{"role":"user","content":"more"}])";
    // The same number of messages in the same roles as kTwo, so the position-based ids and the
    // count in the key are equal. Just the digest can tell the two bodies apart.
    const char* const kEdited = R"([{"role":"user","content":"hi"},{"role":"assistant","content":"yo!"}])";
    struct Case {
        const char* what;
        const char* messages;
        std::optional<std::string> space_id;
        const Json* sync_metadata;
        std::size_t count;
    };
    // The first two rows are equal by intent, and the final count of distinct keys relies on it. A
    // new row must produce a body that no other row has, or that count has to change.
    const Case cases[] = {
        {"the first body", kTwo, "S", &sync, 2},
        {"the same body again", kTwo, "S", &sync, 2},
        {"one message more", kThree, "S", &sync, 3},
        {"a message's text changed under its id", kEdited, "S", &sync, 2},
        {"no Space", kTwo, std::nullopt, &sync, 2},
        {"other sync members", kTwo, "S", &distill, 2},
    };
    std::vector<std::string> keys;
    for (const Case& c : cases) {
        push(session("t", "cursor", c.messages), {.session_id = "abc",
                                                  .space_id = c.space_id,
                                                  .sync_metadata = c.sync_metadata,
                                                  .idempotency_scope = "cursor:history"});
        const std::string body = server.requests().back().body;
        const std::string key = Json::parse(body).at("idempotency_key");
        // The key is the body's last member: what comes before it is the body without it.
        const std::size_t member = body.rfind(R"(,"idempotency_key":)");
        ASSERT_NE(member, std::string::npos) << c.what;
        // Cutting at the member also removes the closing brace, so it is put back before hashing.
        // The key takes the first 16 hex digits of the SHA-256 of that text, so any change to the
        // body's member order or spacing changes the key as well.
        EXPECT_EQ(key, "cursor:history:abc:" + std::to_string(c.count) + ":" +
                           sha256_hex(body.substr(0, member) + "}").substr(0, 16))
            << c.what;
        keys.push_back(key);
    }
    EXPECT_EQ(keys[0], keys[1]);
    const std::set<std::string> distinct(keys.begin(), keys.end());
    // Six keys with one repeat leave five distinct ones. If any other pair collided, the set would
    // be smaller.
    EXPECT_EQ(distinct.size(), keys.size() - 1);
}

// A message of a megabyte or more (escapes, ill-formed UTF-8 and all) goes up as its JSON form, in a
// create and in an append, and the append's key is the digest of that very body, whose pieces are
// digested in runs (a text without escapes is one piece longer than a run).
TEST_F(PushTest, ALongMessageGoesUpAsItsJsonForm) {
    // Whole lines are added until the text reaches 1,048,576 bytes, so it ends at that size or
    // slightly above. Each line has quotes, a backslash, control characters and a two-byte letter,
    // which mixes characters that need escaping with ones that don't.
    std::string content;
    while (content.size() < (std::size_t{1} << 20)) {
        content += "line \"quoted\" \\ tab\t bell \x07 \xc3\xa9\n";
    }
    // The byte 0xff cannot occur in UTF-8, so the serialiser has to replace it. It is added after
    // the loop, which makes it the very end of the text.
    content += "\xff";
    // The long text sits between short messages and has metadata of its own, so the joins before
    // and after it are compared too. The last text is 204,800 bytes with nothing to escape.
    const std::vector<sessions::ImportedMessage> messages = {
        sessions::build_message("user", "hi", Json()),
        sessions::build_message("assistant", content, Json("2024-05-01T12:30:00Z"), Json::object({{"n", 1}})),
        sessions::build_message("user", "thanks", Json()),
        sessions::build_message("assistant", std::string(200 * 1024, 'x'), Json()),
    };
    // Builds a new session for each push, because a push consumes the one it is given. The shared
    // messages stay untouched for the comparison.
    const auto long_session = [&] {
        sessions::ImportedSession s = session("t", "cursor", "[]");
        s.messages = messages;
        return s;
    };
    // Serialises the expected messages in one go. The replace handler is needed: with the default
    // one, nlohmann::json throws on the ill-formed byte. ensure_ascii is false, so the two-byte
    // letter stays as it is.
    const auto messages_text = [](std::vector<sessions::ImportedMessage> sent) {
        return Json(sent).dump(-1, ' ', false, Json::error_handler_t::replace);
    };

    server.on("POST", "/threads", FakeReply::json(200, Json::object()));
    // No lookup is scripted yet, so this push creates. It has no scope either, so the messages are
    // expected without ids, and "k" keeps the session's value because no other metadata is given.
    push(long_session(), {.session_id = "abc"});
    EXPECT_EQ(server.requests().back().body, R"({"thread_id":"t","title":"T","messages":)" + messages_text(messages) +
                                                 R"(,"source":"cursor","metadata":{"session_id":"abc","k":"session"}})");

    // From here on the lookup finds the thread, so the same session takes the append path.
    server.on("GET", "/threads/t", FakeReply::json(200, lookup_reply("\"S\"")));
    server.on("POST", "/threads/t/append", FakeReply::json(200, {{"messages_added", 4}}));
    push(long_session(), {.session_id = "abc", .idempotency_scope = "cursor:history"});
    // The ids are assigned on a copy, since the expected append body has them while the create
    // body above must not. Scope and session id have to equal those in the push options, or the
    // texts differ.
    std::vector<sessions::ImportedMessage> with_ids = messages;
    sessions::assign_idempotent_external_ids(with_ids, "cursor:history", "abc");
    const std::string body = server.requests().back().body;
    // The comparison stops before the key, which depends on all the text ahead of it. The digest
    // check below covers the remainder.
    const std::string head = R"({"messages":)" + messages_text(with_ids) + R"(,"deduplicate":true)";
    EXPECT_EQ(body.substr(0, head.size()), head);
    const std::size_t member = body.rfind(R"(,"idempotency_key":)");
    ASSERT_NE(member, std::string::npos);
    EXPECT_EQ(Json::parse(body).at("idempotency_key"),
              "cursor:history:abc:4:" + sha256_hex(body.substr(0, member) + "}").substr(0, 16));
}

// The create and the tail repair are no appends: they carry no key, with a scope or without.
TEST_F(PushTest, OnlyTheAppendCarriesAKey) {
    server.on("POST", "/threads", FakeReply::json(200, Json::object()));
    // With a scope the messages of a create get their ids too: the second message ends in 1. What
    // a create lacks is the key for the whole request.
    push(session("new", "claude-code", kTwo), {.session_id = "abc", .idempotency_scope = "claude-code:history"});
    EXPECT_EQ(server.requests().back().json()["messages"][1]["metadata"]["external_id"],
              "idem:claude-code:history:abc:1");
    EXPECT_FALSE(server.requests().back().json().contains("idempotency_key"));
    // The server holds "yo" alone, which matches the second local message, so this push takes the
    // repair path although it has the same kind of options.
    server.on("GET", "/threads/t",
              FakeReply::json(200, lookup_reply("\"A\"", R"([{"role":"assistant","content":"yo","id":"m1"}])")));
    server.on("POST", "/threads/t/reconcile-tail", FakeReply::json(200, {{"messages_added", 1}}));
    EXPECT_EQ(push(session("t", "claude-code", kTwo),
                   {.session_id = "abc", .idempotency_scope = "claude-code:history"})["action"],
              "reconciled");
    // Makes sure that the last request really is the repair. Without this check the missing key
    // could be observed on the wrong request.
    EXPECT_EQ(server.requests().back().target, "/threads/t/reconcile-tail");
    EXPECT_FALSE(server.requests().back().json().contains("idempotency_key"));
}

TEST_F(PushTest, WithoutASpaceNothingIsMovedOrNamed) {
    server.on("GET", "/threads/t", FakeReply::json(200, lookup_reply("\"A\"")));
    server.on("POST", "/threads/t/append", FakeReply::json(200, {{"messages_added", 0}, {"total_messages", 12}}));
    // An empty object is passed instead of no pointer at all, and it must lead to no merge
    // request.
    const Json empty = Json::object();
    const Json result = push(session("t", "cursor", kTwo), {.merge_metadata = &empty, .session_id = "abc"});
    // The count of 12 is the server's total, not the two messages of the local transcript.
    EXPECT_EQ(result.dump(), R"({"action":"unchanged","session_id":"abc","thread_id":"t","message_count":12,)"
                             R"("messages_added":0,"total_messages":12})");
    // The thread lies in Space A, but no Space was asked for: one lookup without a query is
    // enough, nothing is moved, and the body below names no Space.
    EXPECT_EQ(targets(), (std::vector<std::string>{"GET /threads/t", "POST /threads/t/append"}));
    EXPECT_EQ(server.requests().back().body, R"({"messages":[{"role":"user","content":"hi","timestamp":null},)"
                                             R"({"role":"assistant","content":"yo","timestamp":null}],"deduplicate":true})");
}

TEST_F(PushTest, MovesAThreadFoundElsewhere) {
    // Replies for one method and path are handed out in the order they were scripted, and the
    // query plays no part in the match. The 404 therefore answers the lookup in Space S and the
    // next reply the lookup without a Space.
    server.on("GET", "/threads/t", FakeReply::json(404, {{"detail", "no"}}));
    server.on("GET", "/threads/t", FakeReply::json(200, lookup_reply("\" A \"")));
    server.on("POST", "/threads/bulk/move", FakeReply::json(200, {{"moved_count", 1}}));
    server.on("POST", "/threads/t/append", FakeReply::json(200, {{"messages_added", 2}}));
    // After a move that reports one moved thread the push appends at once, without a third lookup.
    push(session("t", "cursor", kTwo), {.session_id = "abc", .space_id = "S"});
    EXPECT_EQ(targets(), (std::vector<std::string>{"GET /threads/t?space_id=S", "GET /threads/t",
                                                   "POST /threads/bulk/move", "POST /threads/t/append"}));
    // The Space comes back as " A " and is sent trimmed. Source and target are both named, and the
    // selection holds just this one thread.
    EXPECT_EQ(server.requests().at(2).body,
              R"({"selection":{"mode":"ids","thread_ids":["t"],"source_space_id":"A","exclude_thread_ids":[]},)"
              R"("target_space_id":"S"})");
}

TEST_F(PushTest, GivesUpAfterTwoMoves) {
    // Each round is a 404 in the target Space followed by a reply that names another Space: A,
    // then B, then C. Reordering these lines would pair the replies with the wrong lookups.
    server.on("GET", "/threads/t", FakeReply::json(404, {{"detail", "no"}}));
    server.on("GET", "/threads/t", FakeReply::json(200, lookup_reply("\"A\"")));
    // Scripted once and used for both moves: a count of 0 means that nothing was moved, which
    // makes the push look again.
    server.on("POST", "/threads/bulk/move", FakeReply::json(200, {{"moved_count", 0}}));
    server.on("GET", "/threads/t", FakeReply::json(404, {{"detail", "no"}}));
    server.on("GET", "/threads/t", FakeReply::json(200, lookup_reply("\"B\"")));
    server.on("GET", "/threads/t", FakeReply::json(404, {{"detail", "no"}}));
    server.on("GET", "/threads/t", FakeReply::json(200, lookup_reply("\"C\"")));
    // The error names C, the Space found last, not the one the first move started from. There are
    // two moves but three pairs of lookups, because the thread is searched for once more after the
    // second move.
    EXPECT_EQ(push_error(session("t", "cursor", kTwo), {.session_id = "abc", .space_id = "S"}),
              "server did not move Thread t from Space C to Space S");
    EXPECT_EQ(targets(), (std::vector<std::string>{"GET /threads/t?space_id=S", "GET /threads/t",
                                                   "POST /threads/bulk/move", "GET /threads/t?space_id=S",
                                                   "GET /threads/t", "POST /threads/bulk/move",
                                                   "GET /threads/t?space_id=S", "GET /threads/t"}));
    // Request 5 is the second move. It must start from B, the Space just looked up; a source
    // remembered from the first round would be A.
    EXPECT_EQ(server.requests().at(5).json()["selection"]["source_space_id"], "B");
}

TEST_F(PushTest, LookupFailuresEndThePush) {
    // Unlike a 404, a 403 does not say that the thread is absent, so it must not lead on to the
    // second lookup or to a create.
    server.on("GET", "/threads/t", FakeReply::json(403, {{"detail", "forbidden"}}));
    EXPECT_EQ(push_error(session("t", "cursor", kTwo), {.session_id = "abc", .space_id = "S"}),
              "/threads/t returned 403: forbidden");
    EXPECT_EQ(targets(), (std::vector<std::string>{"GET /threads/t?space_id=S"}));
}

TEST_F(PushTest, AThreadWithoutItsSpaceIsRefused) {
    // A blank Space id counts as a missing one. The check applies even though this push asks for
    // no Space, and it comes before anything is written.
    server.on("GET", "/threads/t", FakeReply::json(200, lookup_reply("\" \"")));
    EXPECT_EQ(push_error(session("t", "cursor", kTwo), {.session_id = "abc"}),
              "thread lookup response is missing canonical space_id");
}

TEST_F(PushTest, ACreateRefusedBecauseTheThreadAppearedFailsThePush) {
    // A 409 without a code is what the classification takes for "already exists". The push still
    // hands the error to its caller and does not turn to an append, as the two requests below
    // show.
    server.on("POST", "/threads", FakeReply::json(409, {{"detail", "exists"}}));
    EXPECT_EQ(push_error(session("t", "cursor", kTwo), {.session_id = "abc"}), "/threads returned 409: exists");
    EXPECT_EQ(targets(), (std::vector<std::string>{"GET /threads/t", "POST /threads"}));
}

TEST_F(PushTest, AppendReplyWithoutCountFailsThePush) {
    server.on("GET", "/threads/t", FakeReply::json(200, lookup_reply("\"A\"")));
    // An empty object is a successful status without the required count. The error is raised after
    // the append went out, so this failure does not mean that the server stored nothing.
    server.on("POST", "/threads/t/append", FakeReply::json(200, Json::object()));
    EXPECT_EQ(push_error(session("t", "cursor", kTwo), {.session_id = "abc"}),
              "thread append response is missing messages_added");
}

TEST_F(PushTest, RepairsTheTailOfAnAssistantOnlyThread) {
    server.on("GET", "/threads/t",
              FakeReply::json(200, lookup_reply("\"A\"", R"([{"role":"assistant","content":"yo","id":"m1"}])")));
    server.on("POST", "/threads/t/reconcile-tail", FakeReply::json(200, {{"messages_added", 1}}));
    // The source matters here: a claude-code session takes the repair path for a thread that holds
    // just assistant messages.
    const Json result = push(session("t", "claude-code", kTwo), {.session_id = "abc", .sync_metadata = &sync});
    // The reply gives no total. The 2 in both counts is the length of the full message list sent,
    // where an append without a total would report 0.
    EXPECT_EQ(result.dump(), R"({"action":"reconciled","session_id":"abc","thread_id":"t","message_count":2,)"
                             R"("messages_added":1,"total_messages":2})");
    // The plan comes first and the sync members follow it. The body has no deduplicate member,
    // since the server is told exactly which tail to expect (m1) and which local message keeps
    // that id.
    EXPECT_EQ(server.requests().back().body,
              R"({"matched_count":0,"messages":[{"role":"user","content":"hi","timestamp":null},)"
              R"({"role":"assistant","content":"yo","timestamp":null}],)"
              R"("expected_tail_ids":["m1"],"preserve_existing_ids":[null,"m1"],"sync_reason":"history","k":"sync"})");
    // Another application's session is appended to the same thread.
    server.on("POST", "/threads/t/append", FakeReply::json(200, {{"messages_added", 1}}));
    // Thread, transcript and lookup reply are the same as before, and the source "cursor" alone
    // decides for the append.
    EXPECT_EQ(push(session("t", "cursor", kTwo), {.session_id = "abc"})["action"], "appended");
}

TEST_F(PushTest, AnUnprovableRepairSendsNothing) {
    // The server's "other" has no equal in the local transcript, so the order of the messages
    // can't be established.
    server.on("GET", "/threads/t",
              FakeReply::json(200, lookup_reply("\"A\"", R"([{"role":"assistant","content":"other","id":"m1"}])")));
    EXPECT_EQ(push_error(session("t", "codex", kTwo), {.session_id = "abc"}),
              "existing assistant-only thread does not match the local transcript; refusing to append recovered "
              "user turns out of order");
    // The refusal comes before any write, and the push does not fall back to an append, which
    // would put the older user turn after the assistant's answer.
    EXPECT_EQ(targets(), (std::vector<std::string>{"GET /threads/t"}));
}

TEST_F(PushTest, DotSegmentIdsAreEncoded) {
    // An id of ".." put into the path as it is would read as a step up to the parent path. Both
    // dots are percent-encoded in the lookup; the create has no id in its path.
    server.on("POST", "/threads", FakeReply::json(200, Json::object()));
    push(session("..", "cursor", kTwo), {.session_id = "abc"});
    EXPECT_EQ(targets(), (std::vector<std::string>{"GET /threads/%2E%2E", "POST /threads"}));
}

}  // namespace
}  // namespace tolv
