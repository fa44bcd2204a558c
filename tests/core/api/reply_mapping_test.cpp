// How replies and failures become results and errors, over the recorded transport; and what commands
// hold of the server's replies.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/env.h"
#include "core/json/json_document.h"
#include "fake_server/fake_server.h"
#include "fake_server/recorded_transport.h"
#include "fake_server/run_against.h"
#include "support/memory_file_system.h"
#include "support/run_line.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::RecordedTransport;
using test::RunResult;

// Runs the client over a transport that replays queued replies and failures, so statuses, bodies
// and read errors can be set freely and no socket is involved.
class ReplyMappingTest : public ::testing::Test {
protected:
    // Builds a new client on each call, but over the one shared transport: a reply queued before
    // the call is taken by whichever client sends next.
    ApiClient client() { return build_api_client("http://127.0.0.1:14242", "", m_env, m_transport); }

    // The general error of get_json, or "ok: <json>".
    std::string get_outcome(const std::string& path) {
        // The "ok: " in front keeps a returned value apart from an error text, so one string
        // comparison covers both outcomes.
        try {
            return "ok: " + client().get_json(path, {}, 5).dump();
        } catch (const Error& error) {
            return error.chain();
        }
    }

    MapEnv m_env;
    std::shared_ptr<RecordedTransport> m_transport = std::make_shared<RecordedTransport>();
};

// One queued reply and the text get_outcome must give for it; `what` only labels the row when it
// fails.
struct MappingCase {
    const char* what;
    int status;
    std::string body;
    std::string expected;
};

TEST_F(ReplyMappingTest, EveryRow) {
    // Each letter is two bytes in UTF-8, so the text is 600 bytes long. The expected message keeps
    // 400 of them, that is 200 whole letters: the limit counts bytes, not characters.
    const std::string accented_300 = [] {
        std::string text;
        for (int i = 0; i < 300; ++i) {
            text += "\u00E9";
        }
        return text;
    }();
    // A string `detail` is shown before `message`; a `detail` of another type shows the whole body
    // as it was sent, even beside a usable `message`. An empty or blank text leaves the status
    // alone. The two space-protocol cases replace the usual wording: the upgrade code wins over
    // the selector name in the detail, and the selector is searched for in the full detail, not
    // just in the part that would be shown. Blank bodies may hold a no-break space, and members
    // keep their order.
    const std::vector<MappingCase> cases = {
        {"204", 204, "", "ok: null"},
        {"200 blanks", 200, "  \n\r\n\t \u00A0", "ok: null"},
        {"200 JSON", 200, R"({"b":1,"a":2})", R"(ok: {"b":1,"a":2})"},
        {"404 detail", 404, R"({"detail":"Memory not found: abc"})",
         "/memories/abc returned 404: Memory not found: abc"},
        {"422 list detail beside message", 422, R"({"detail":[{"loc":1}],"message":"m"})",
         R"(/memories/abc returned 422: {"detail":[{"loc":1}],"message":"m"})"},
        {"500 message only", 500, R"({"message":"boom"})", "/memories/abc returned 500: boom"},
        {"non-string detail shows the body", 400, R"({"detail": 12})", R"(/memories/abc returned 400: {"detail": 12})"},
        {"502 empty", 502, "", "/memories/abc returned 502"},
        {"503 blanks", 503, " \r\n", "/memories/abc returned 503"},
        {"404 empty detail", 404, R"({"detail":""})", "/memories/abc returned 404"},
        {"500 long text", 500, accented_300, "/memories/abc returned 500: " + accented_300.substr(0, 400)},
        {"409 upgrade client wins", 409,
         R"({"detail":"exact_space_selector_not_supported","error_code":"space_client_upgrade_required"})",
         "/memories/abc requires an exact-Space compatible client (HTTP 409). Upgrade tolv and retry; the selected "
         "Space and credentials were not changed"},
        {"400 selector in detail", 400, R"({"detail":"no exact_space_selector_not_supported here"})",
         "/memories/abc is not exact-Space compatible on this server (HTTP 400). Upgrade the Orvane server before "
         "retrying; tolv did not fall back to Default"},
        {"400 selector error code", 400, R"({"detail":"x","error_code":"exact_space_selector_not_supported"})",
         "/memories/abc is not exact-Space compatible on this server (HTTP 400). Upgrade the Orvane server before "
         "retrying; tolv did not fall back to Default"},
        {"selector named past the shown part of a long detail", 400,
         R"({"detail":")" + std::string(1200, 'x') + R"( exact_space_selector_not_supported"})",
         "/memories/abc is not exact-Space compatible on this server (HTTP 400). Upgrade the Orvane server before "
         "retrying; tolv did not fall back to Default"},
        {"error_code not a string", 400, R"({"detail":"x","error_code":["space_client_upgrade_required"]})",
         "/memories/abc returned 400: x"},
    };
    for (const auto& c : cases) {
        // Exactly one reply is queued for each request, so a row cannot use up the reply of
        // another.
        m_transport->reply(c.status, c.body);
        EXPECT_EQ(get_outcome("/memories/abc"), c.expected) << c.what;
    }
}

TEST_F(ReplyMappingTest, BareWordIsInvalidJson) {
    m_transport->reply(200, "hello");
    const std::string outcome = get_outcome("/memories/abc");
    // Only the beginning and the words "parse error" are fixed, since the rest is the JSON
    // library's own description of the place.
    EXPECT_EQ(outcome.rfind("parsing JSON from /memories/abc: ", 0), 0u) << outcome;
    EXPECT_NE(outcome.find("parse error"), std::string::npos) << outcome;
}

TEST_F(ReplyMappingTest, UnreadableBodyIsResponseBodyWhateverTheStatus) {
    // With status 500 one might expect "returned 500", but the broken body is reported first in
    // both cases, as the server's explanation could not be read.
    for (int status : {200, 500}) {
        http::HttpReply reply;
        reply.status = status;
        reply.body_error = "Connection reset by peer";
        m_transport->reply(reply);
        EXPECT_EQ(get_outcome("/x"), "reading response body from /x: Connection reset by peer");
    }
}

TEST_F(ReplyMappingTest, TryMethodsHandTheErrorBack) {
    // Both members are strings here, so the error must keep them apart: the detail goes into the
    // message for the user, and the code is there for callers to branch on.
    m_transport->reply(404, R"({"detail":"gone","error_code":"missing"})");
    ApiResult result = client().try_get_json("/things/1", {{"q", "x"}}, 5);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().is_status(404));
    EXPECT_EQ(result.error().endpoint(), "/things/1");
    EXPECT_EQ(result.error().detail(), "gone");
    EXPECT_EQ(result.error().error_code(), "missing");
    EXPECT_EQ(format_api_error(result.error()), "/things/1 returned 404: gone");
    // A fixed rendering of the fields in one line, different from the user's message above; the
    // code appears inside Some(...) because it may be absent.
    EXPECT_EQ(result.error().debug_string(),
              R"(Status { endpoint: "/things/1", status: 404, detail: "gone", error_code: Some("missing") })");

    m_transport->reply(201, R"({"id":"t"})");
    // 201 counts as success just like 200, and the value is the parsed body.
    ApiResult created = client().try_post_json("/things", Json{{"a", 1}}, 5);
    ASSERT_TRUE(created.ok());
    EXPECT_EQ(created.value()["id"], "t");
}

// A 2xx reply gives a write's result, or stands for an item a write is built from, only as a JSON
// object: empty, null, a string or an array gives none. What is read decides the words, not the method
// (a preview is posted), and a write's 204 is the server's own answer that it sent nothing back. Every
// method, a write's included, reads by default what came, a 204 or a blank body as null.
TEST_F(ReplyMappingTest, OnlyAnObjectIsAResult) {
    using Write = std::function<Json(const ApiClient&, std::optional<ReplyRead>)>;
    using Call = std::function<Json(const ApiClient&)>;
    // Every entry takes an optional read mode. Without one the argument is left out of the call,
    // so the method's own default is put to the test and not a copy of it. The try forms end in
    // take(), which throws the error they hold, so all entries can be compared by their error
    // text.
    const std::vector<std::pair<std::string, Write>> writes = {
        {"post_json",
         [](const ApiClient& c, std::optional<ReplyRead> r) {
             return r ? c.post_json("/p", Json::object(), 5, *r) : c.post_json("/p", Json::object(), 5);
         }},
        {"try_post_json",
         [](const ApiClient& c, std::optional<ReplyRead> r) {
             return (r ? c.try_post_json("/p", Json::object(), 5, ReplyHolds::Data, *r)
                       : c.try_post_json("/p", Json::object(), 5))
                 .take();
         }},
        {"put_json",
         [](const ApiClient& c, std::optional<ReplyRead> r) {
             return r ? c.put_json("/p", Json::object(), 5, *r) : c.put_json("/p", Json::object(), 5);
         }},
        {"patch_json",
         [](const ApiClient& c, std::optional<ReplyRead> r) {
             return r ? c.patch_json("/p", Json::object(), 5, *r) : c.patch_json("/p", Json::object(), 5);
         }},
        {"post_json_with_text",
         [](const ApiClient& c, std::optional<ReplyRead> r) {
             const Json body{{"t", ""}};
             return r ? c.post_json_with_text("/p", body, "t", "x", 5, *r) : c.post_json_with_text("/p", body, "t", "x", 5);
         }},
        {"try_post_json_with_items",
         [](const ApiClient& c, std::optional<ReplyRead> r) {
             const Json body{{"items", Json::array()}};
             // The size function has to agree with what the writer appends: one byte for the
             // single "1".
             const auto measure = [](std::size_t) { return std::size_t{1}; };
             const auto write = [](std::size_t, std::string& out) { out += '1'; };
             return (r ? c.try_post_json_with_items("/p", body, "items", 1, measure, write, 5, *r)
                       : c.try_post_json_with_items("/p", body, "items", 1, measure, write, 5))
                 .take();
         }},
        {"post_multipart",
         [](const ApiClient& c, std::optional<ReplyRead> r) {
             const MultipartFile file{"file", "f", "text/plain", "x"};
             return r ? c.post_multipart("/p", file, {}, 5, *r) : c.post_multipart("/p", file, {}, 5);
         }},
    };
    // Reads that a later write depends on ask for an object. The posted preview stands among them
    // because its reply is read like a GET's: its refusal must not speak of a write that may be
    // lost.
    const std::vector<std::pair<std::string, Call>> reads = {
        {"get_json", [](const ApiClient& c) { return c.get_json("/p", {}, 5, ReplyRead::Object); }},
        {"try_get_json", [](const ApiClient& c) { return c.try_get_json("/p", {}, 5, ReplyRead::Object).take(); }},
        {"get_document",
         [](const ApiClient& c) { return c.get_document("/p", {}, 5, ReplyRead::Object).root().to_json(); }},
        {"try_get_document",
         [](const ApiClient& c) {
             return c.try_get_document("/p", {}, 5, ReplyRead::Object).take().root().to_json();
         }},
        {"post_json, a preview", [](const ApiClient& c) { return c.post_json("/p", {}, 5, ReplyRead::Object); }},
    };
    // Here no read mode is given, or Any is given explicitly. Whatever JSON arrives is then passed
    // on, and an empty body counts as null.
    std::vector<std::pair<std::string, Call>> as_they_came = {
        {"get_json", [](const ApiClient& c) { return c.get_json("/p", {}, 5); }},
        {"get_document", [](const ApiClient& c) { return c.get_document("/p", {}, 5).root().to_json(); }},
        {"delete_json", [](const ApiClient& c) { return c.delete_json("/p", {}, 5); }},
    };
    // Each write joins the list twice, once relying on its default and once with Any spelled out,
    // so a default that became stricter would fail only the first of the two.
    for (const auto& [name, write] : writes) {
        as_they_came.emplace_back(name + ", by default", [write](const ApiClient& c) { return write(c, std::nullopt); });
        as_they_came.emplace_back(name + ", nothing read",
                                  [write](const ApiClient& c) { return write(c, ReplyRead::Any); });
    }
    // Gives one string for a value or an error, as get_outcome does, but for any call on a new
    // client.
    const auto outcome = [&](const Call& call) {
        try {
            return "ok: " + call(client()).dump();
        } catch (const Error& error) {
            return error.chain();
        }
    };
    // Added to the refusal when a write got a reply without a usable result. The 204 rows do not
    // have it, since there the server itself said it sends nothing back.
    const std::string kWrite = ": the write may not have reached the server";
    // One reply and the three texts it must lead to, depending on what the caller asked to read.
    // Blanks count as empty, and an array holding an object is still not an object.
    const struct {
        int status;
        const char* body;
        std::string refusal;  // the read's
        std::string result_refusal;  // a write's result's
        std::string as_it_came;
    } cases[] = {
        {200, "", "/p returned 200 with an empty body", "/p returned 200 with an empty body" + kWrite, "ok: null"},
        {204, "", "/p returned 204 with an empty body", "/p returned 204 with no content where its result was expected",
         "ok: null"},
        {204, " \n", "/p returned 204 with an empty body",
         "/p returned 204 with no content where its result was expected", "ok: null"},
        {200, " \r\n\t", "/p returned 200 with an empty body", "/p returned 200 with an empty body" + kWrite,
         "ok: null"},
        {200, "null", "/p returned 200 with a body that is not a JSON object",
         "/p returned 200 with a body that is not a JSON object" + kWrite, "ok: null"},
        {201, R"("text")", "/p returned 201 with a body that is not a JSON object",
         "/p returned 201 with a body that is not a JSON object" + kWrite, R"(ok: "text")"},
        {200, "[]", "/p returned 200 with a body that is not a JSON object",
         "/p returned 200 with a body that is not a JSON object" + kWrite, "ok: []"},
        {200, "[{}]", "/p returned 200 with a body that is not a JSON object",
         "/p returned 200 with a body that is not a JSON object" + kWrite, "ok: [{}]"},
    };
    // Each body goes through all the methods of the three lists, and each call gets its own queued
    // reply, so the methods are held to the same words.
    for (const auto& c : cases) {
        for (const auto& [name, write] : writes) {
            m_transport->reply(c.status, c.body);
            EXPECT_EQ(outcome([&](const ApiClient& client) { return write(client, ReplyRead::Result); }),
                      c.result_refusal)
                << name << " " << c.status << " " << c.body;
        }
        for (const auto& [name, call] : reads) {
            m_transport->reply(c.status, c.body);
            EXPECT_EQ(outcome(call), c.refusal) << name << " " << c.status << " " << c.body;
        }
        for (const auto& [name, call] : as_they_came) {
            m_transport->reply(c.status, c.body);
            EXPECT_EQ(outcome(call), c.as_it_came) << name << " " << c.status << " " << c.body;
        }
    }
    // An object gives a result, whatever it lacks; the error kept hands over what it was.
    for (const auto& [name, write] : writes) {
        // The empty object is the smallest accepted result. A member that is missing from it is
        // left for the caller to deal with.
        m_transport->reply(200, "{}");
        EXPECT_EQ(outcome([&](const ApiClient& client) { return write(client, ReplyRead::Result); }), "ok: {}") << name;
    }
    m_transport->reply(200, "");
    ApiResult empty = client().try_post_json("/p", Json::object(), 5, ReplyHolds::Data, ReplyRead::Result);
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().kind(), ApiError::Kind::NoResult);
    EXPECT_EQ(empty.error().status(), 200);
    // status() still tells what the server sent, but is_status() answers only for errors that are
    // a refusal by status. A caller that branches on a status therefore does not mistake this case
    // for one.
    EXPECT_FALSE(empty.error().is_status(200));
    EXPECT_EQ(format_api_error(empty.error()), "/p returned 200 with an empty body" + kWrite);
    // The two raw strings are joined by the compiler into one line; the split falls inside the
    // word sequence "with an empty body".
    EXPECT_EQ(empty.error().debug_string(), R"(NoResult { endpoint: "/p", status: 200, text: "/p returned 200 with an )"
                                            R"(empty body: the write may not have reached the server" })");
    // The same kind of error as above with status 204, so a caller can tell by status() that the
    // server answered on purpose without content.
    m_transport->reply(204, "");
    ApiResult none = client().try_post_json("/p", Json::object(), 5, ReplyHolds::Data, ReplyRead::Result);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().kind(), ApiError::Kind::NoResult);
    EXPECT_EQ(none.error().status(), 204);
    // Nothing is left in the queue, so every reply was used by the request it was meant for and no
    // method skipped its request.
    EXPECT_EQ(m_transport->pending(), 0u);
}

// A body written as it is sent hands its refusal back as any `try_` request does (a caller tells a
// conflict from a missing thread by it); taken, the result throws that same error.
TEST_F(ReplyMappingTest, ABodyOfItemsHandsItsErrorBack) {
    // Must return the length of exactly what write_item appends for the same index. For the two
    // items "0" and "1" that is one byte each.
    const auto measure_item = [](std::size_t index) { return std::to_string(index).size(); };
    const auto write_item = [](std::size_t index, std::string& out) { out += std::to_string(index); };
    const Json body{{"items", Json::array()}};
    m_transport->reply(409, R"({"detail":"stale","error_code":"checkpoint_conflict"})");
    ApiResult refused = client().try_post_json_with_items("/things", body, "items", 2, measure_item, write_item, 5);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().is_status(409));
    // The code survives on this path as well, which is what a caller needs to tell one conflict
    // from another.
    EXPECT_EQ(refused.error().error_code(), "checkpoint_conflict");
    EXPECT_EQ(format_api_error(refused.error()), "/things returned 409: stale");

    const std::string cause = "Failed to connect to 127.0.0.1 port 14242: Connection refused";
    // Queues a failure to send instead of a reply, so the request ends without a status and the
    // kind is Transport.
    m_transport->fail(cause);
    ApiResult unsent = client().try_post_json_with_items("/things", body, "items", 2, measure_item, write_item, 5);
    ASSERT_FALSE(unsent.ok());
    EXPECT_EQ(unsent.error().kind(), ApiError::Kind::Transport);
    // The earlier failure was used up by the request before, so it is queued again for the one
    // that is taken.
    m_transport->fail(cause);
    try {
        client().try_post_json_with_items("/things", body, "items", 2, measure_item, write_item, 5).take();
        // Reached only if take() returned instead of throwing, which would otherwise let the test
        // pass without a check.
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "connecting to http://127.0.0.1:14242 for /things: " + cause);
    }

    m_transport->reply(200, R"({"id":"t"})");
    ApiResult taken = client().try_post_json_with_items("/things", body, "items", 2, measure_item, write_item, 5);
    ASSERT_TRUE(taken.ok());
    EXPECT_EQ(taken.value()["id"], "t");
}

TEST_F(ReplyMappingTest, SendFailuresReadDifferentlyPerMethod) {
    // The cause as the transport words it; each message below is this text with a different
    // beginning.
    const std::string cause = "Failed to connect to 127.0.0.1 port 14242: Connection refused";
    m_transport->fail(cause);
    EXPECT_EQ(get_outcome("/memories"), "connecting to http://127.0.0.1:14242: " + cause);

    m_transport->fail(cause);
    try {
        // post_json names the path as well as the base URL, unlike get_json above and the methods
        // in the loop below.
        client().post_json("/memories", Json::object(), 60);
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "connecting to http://127.0.0.1:14242 for /memories: " + cause);
    }

    m_transport->fail(cause);
    ApiResult result = client().try_get_json("/memories", {}, 5);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), ApiError::Kind::Transport);
    // The parts stay separate in the returned error: the address in one place and the untouched
    // cause in another, so a caller can word its own message.
    EXPECT_EQ(result.error().base_url(), "http://127.0.0.1:14242");
    EXPECT_EQ(result.error().source(), cause);

    // The unary plus turns each lambda into a plain function pointer. Without it every lambda has
    // a type of its own, and the braced list could not be deduced.
    for (auto call : {+[](const ApiClient& c) { c.put_json("/p", Json::object(), 1); },
                      +[](const ApiClient& c) { c.patch_json("/p", Json::object(), 1); },
                      +[](const ApiClient& c) { c.delete_json("/p", {}, 1); },
                      +[](const ApiClient& c) { c.get_bytes("/p", {}, 1); },
                      +[](const ApiClient& c) {
                          c.post_multipart("/p", {"file", "f", "text/plain", "x"}, {}, 1);
                      },
                      +[](const ApiClient& c) {
                          c.post_json_stream("/p", Json::object(), 1, [](std::string_view) { return true; });
                      }}) {
        // One failure for each call in the list; all of these methods name the base URL alone,
        // whatever they send.
        m_transport->fail(cause);
        try {
            call(client());
            ADD_FAILURE();
        } catch (const Error& error) {
            EXPECT_EQ(error.chain(), "connecting to http://127.0.0.1:14242: " + cause);
        }
    }
}

TEST_F(ReplyMappingTest, GetBytesKeepsOnlyAsciiContentDisposition) {
    // The length is given because the body begins with a NUL byte, which must come back unchanged:
    // the bytes are neither decoded nor parsed.
    m_transport->reply(200, std::string("\x00\x01raw", 5), {{"Content-Disposition", "attachment; filename=\"a.md\""}});
    BytesReply bytes = client().get_bytes("/wiki/export", {{"format", "md"}}, 30);
    EXPECT_EQ(bytes.bytes, std::string("\x00\x01raw", 5));
    EXPECT_EQ(bytes.content_disposition, "attachment; filename=\"a.md\"");
    EXPECT_EQ(m_transport->requests().back().url, "http://127.0.0.1:14242/wiki/export?format=md");

    // The name holds a letter outside ASCII, so the header is treated as absent. The request
    // itself still succeeds and only the suggested file name is lost.
    m_transport->reply(200, "x", {{"Content-Disposition", "attachment; filename=\"\u00E9.md\""}});
    EXPECT_EQ(client().get_bytes("/wiki/export", {}, 30).content_disposition, std::nullopt);

    // A good status whose body breaks off is an error too, worded for raw bytes and without the
    // path, unlike the one for a JSON reply.
    http::HttpReply broken;
    broken.status = 200;
    broken.body_error = "timed out";
    m_transport->reply(broken);
    try {
        client().get_bytes("/wiki/export", {}, 30);
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "reading response bytes: timed out");
    }

    // The status is judged first: with 404 neither the body nor the failure to read it appears in
    // the message.
    http::HttpReply refused;
    refused.status = 404;
    refused.body = "ignored";
    refused.body_error = "reset";
    m_transport->reply(refused);
    try {
        client().get_bytes("/wiki/page", {}, 30);
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "/wiki/page returned 404");
    }
}

TEST_F(ReplyMappingTest, InvalidMimeTypeFailsBeforeAnyRequest) {
    try {
        // "textplain" lacks the slash between type and subtype, so it is no MIME type. The mistake
        // is found while the form is put together, before the transport is asked for anything.
        client().post_multipart("/library/add", {"file", "a.txt", "textplain", "x"}, {}, 60);
        ADD_FAILURE();
    } catch (const Error& error) {
        // Only the first message of the chain is compared; the cause below it is left open.
        EXPECT_EQ(error.messages().front(), "setting multipart MIME type");
    }
    EXPECT_TRUE(m_transport->requests().empty());
}

TEST_F(ReplyMappingTest, StreamHandsOverTwoHundredBodiesAndRefusesOthers) {
    // The piece is passed on as raw stream text, with its "data: " and its empty line. Splitting
    // it into events is not the work of this method.
    m_transport->reply(200, "data: {\"type\":\"a\"}\n\n");
    std::string received;
    client().post_json_stream("/agent/feed/input/stream", Json{{"q", 1}}, 120, [&](std::string_view piece) {
        received.append(piece);
        return true;
    });
    EXPECT_EQ(received, "data: {\"type\":\"a\"}\n\n");

    m_transport->reply(503, R"({"detail":"busy"})");
    // Emptied so that the check at the end speaks of this second request alone: the body of a
    // refused stream goes into the error and never to the callback.
    received.clear();
    try {
        client().post_json_stream("/agent/feed/input/stream", Json::object(), 120, [&](std::string_view piece) {
            received.append(piece);
            return true;
        });
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "/agent/feed/input/stream returned 503: busy");
    }
    EXPECT_EQ(received, "");
}

// Commands behind a box that answers a request 200 with an empty body: a write whose result the
// command reads, or a read a write is built from, fails naming the endpoint; nothing is reported as
// done, and no write is built on the empty read. (A write that names what it wrote by the user's own
// words, as `spaces create` and `memories forget` do, reads the empty reply as null: its tests are
// those of the command and of the writes' replies.)
TEST(EmptyReplyCommandTest, NothingIsReportedDoneOnAnEmptyReply) {
    // Ends in a line break because it closes the text compared with the error output. The rows
    // that only read leave it out and end in their own.
    const std::string kLost = ": the write may not have reached the server\n";
    // The method and path are those of the first request the command makes. For the last three
    // rows it is the GET whose reply the rest of the command would be built from.
    const struct {
        std::vector<std::string> args;
        std::string method;
        std::string path;
        std::string err;
    } cases[] = {
        {{"memories", "add", "a note"},
         "POST",
         "/memories",
         "error: /memories returned 200 with an empty body" + kLost},
        {{"--json", "memories", "add", "a note"},
         "POST",
         "/memories",
         "error: /memories returned 200 with an empty body" + kLost},
        {{"threads", "import", "--messages", R"([{"role":"user","content":"hi"}])"},
         "POST",
         "/threads/import",
         "error: /threads/import returned 200 with an empty body" + kLost},
        {{"--json", "threads", "import", "--messages", R"([{"role":"user","content":"hi"}])"},
         "POST",
         "/threads/import",
         "error: /threads/import returned 200 with an empty body" + kLost},
        {{"threads", "create", "--title", "T", "--content", "hi"},
         "POST",
         "/threads",
         "error: /threads returned 200 with an empty body" + kLost},
        {{"library", "add", "doc.md"},
         "POST",
         "/sources/ingest/file",
         "Failed doc.md: /sources/ingest/file returned 200 with an empty body" + kLost},
        {{"skills", "create", "--name", "sk1", "--yes"},
         "POST",
         "/skills/author",
         "error: /skills/author returned 200 with an empty body" + kLost},
        // The provider's stored type would be lost to its name: nothing is posted.
        {{"config", "provider", "set", "oa", "--model", "m-2"},
         "GET",
         "/remote-llm/config",
         "error: /remote-llm/config returned 200 with an empty body\n"},
        // The stored model policy would be lost: nothing is patched.
        {{"schedules", "edit", "s1", "--model", "m-2"},
         "GET",
         "/agent/quorel/schedules/s1",
         "error: /agent/quorel/schedules/s1 returned 200 with an empty body\n"},
        // An exported card of nothing would be written over the file.
        {{"agents", "export", "a1", "--out", "card.json"},
         "GET",
         "/settings/agent-profiles/a1/export",
         "error: /settings/agent-profiles/a1/export returned 200 with an empty body\n"},
    };
    for (const auto& c : cases) {
        // A server for each command, with that one route scripted: a request that followed the
        // empty reply would be counted below.
        FakeServer server;
        server.on(c.method, c.path, FakeReply::empty(200));
        // Files are kept in memory, so `library add` finds its document, and a wrongly exported
        // card would show up here and not on the disk.
        test::MemoryFileSystem fs;
        fs.set_current_dir("/work");
        fs.add_file("/work/doc.md", "# Doc\n");
        test::LineOptions options;
        options.env = {{"TOLV_API_URL", server.base_url()}};
        options.transport = server.transport();
        options.fs = &fs;
        const RunResult run = test::run_line(c.args, options);
        const std::string line = testing::PrintToString(c.args);
        EXPECT_EQ(run.code, 1) << line;
        // The standard output stays empty with --json too, so a script reading it never sees a
        // result that was not received.
        EXPECT_EQ(run.out, "") << line;
        EXPECT_EQ(run.err, c.err) << line;
        // Exactly one request: nothing is retried, and no write follows the empty read.
        EXPECT_EQ(server.requests().size(), 1u) << line;
        // Looked at after every command, though only `agents export` names this file; for that one
        // it proves that the refusal came before the write.
        EXPECT_FALSE(fs.info("/work/card.json").exists()) << line;
    }
}

// What commands hold of the server's replies. A reply is held as it came and read where it lies, so a
// reply of many small elements passes however many it holds: here every command line runs with a
// budget that leaves no room for a built tree of the reply (three times its text and 256 bytes, where
// a small object built takes tens of bytes more than its text), and prints exactly what it prints with
// the program's own budget. What a command does build past the budget is refused with an error naming
// the endpoint.

constexpr std::size_t kSmallSlack = 256;
// Enough elements for their cost once built to far outweigh the 256 spare bytes, so the outcome
// turns on whether the list is built and not on small differences.
constexpr int kReplyElements = 300;

// {"KEY":[{"id":"e0","name":"n0"},...]}: a reply of small objects.
std::string small_objects(const std::string& key) {
    std::string text = "{\"" + key + "\":[";
    for (int i = 0; i < kReplyElements; ++i) {
        // The comma goes before each element but the first, so the list has none after its last.
        text += (i > 0 ? "," : "");
        text += "{\"id\":\"e" + std::to_string(i) + "\",\"name\":\"n" + std::to_string(i) + "\"}";
    }
    return text + "]}";
}

// One GET the fake server answers with a generated list. Commands that ask several endpoints get
// several of these.
struct ReplyRoute {
    std::string path;
    std::string key;  // the list the reply holds
};

// Runs one command line against a new server. The slack is the number of bytes allowed beyond
// three times the size of a reply; without a value the program's own budget stays in force.
RunResult run_with_slack(const std::vector<ReplyRoute>& routes, const std::vector<std::string>& args,
                         std::optional<std::size_t> slack) {
    FakeServer server;
    // The plain and the --json form of a command share one list of routes, so a route that one
    // form does not ask for must not count as a failure.
    server.allow_unused_replies();
    for (const auto& route : routes) {
        server.on("GET", route.path, FakeReply::text(200, small_objects(route.key), "application/json"));
    }
    test::LineOptions options;
    options.env = {{"TOLV_API_URL", server.base_url()}};
    options.transport = server.transport();
    options.reply_budget_slack = slack;
    return test::run_line(args, options);
}

TEST(ReplyMemoryTest, RepliesOfManySmallElementsPassWithinTheirBudget) {
    // as_received marks commands whose --json output is the reply itself. The others are only
    // compared with their own run under the larger budget.
    struct Case {
        std::vector<ReplyRoute> routes;
        std::vector<std::string> args;
        bool as_received = false;  // --json prints the reply as it came
    };
    const std::vector<ReplyRoute> model_routes = {{"/models/status", "models"},
                                             {"/models/bge-m3/status", "items"},
                                             {"/search-index/status", "items"},
                                             {"/health/details", "items"}};
    // Most keys are ones the command reads. Where it shows nothing of the list, as with "items"
    // for a memory, the elements must be passed over without being built.
    const std::vector<Case> cases = {
        {model_routes, {"models", "status"}},
        {{{"/stats", "items"}}, {"stats"}},
        {{{"/members/me", "items"}}, {"team", "whoami"}, true},
        {{{"/fs/capabilities", "roots"}}, {"fs", "capabilities"}, true},
        {{{"/fs/ls", "entries"}}, {"fs", "ls", "/"}, true},
        {{{"/agent/feed/events", "events"}}, {"feed", "inbox", "--no-health"}},
        {{{"/agent/feed/events", "events"}}, {"feed", "reviews"}, true},
        {{{"/agent/feed/events", "events"}}, {"feed", "--all"}},
        {{{"/settings/rules", "rules"}}, {"rules", "list"}, true},
        {{{"/settings/agent-profiles", "agentProfiles"}}, {"agents", "list"}, true},
        {{{"/communities", "communities"}}, {"communities"}, true},
        {{{"/sources", "sources"}}, {"library", "list"}, true},
        {{{"/sources/search", "results"}}, {"library", "search", "q"}, true},
        {{{"/agent/quorel/schedules", "schedules"}}, {"schedules", "list"}, true},
        {{{"/skills", "skills"}}, {"skills", "list"}, true},
        {{{"/spaces", "spaces"}}, {"spaces", "list"}, true},
        {{{"/agent/tasks/overview", "queued"}}, {"tasks"}, true},
        {{{"/library/wiki-index", "communities"}}, {"wiki", "topics"}, true},
        {{{"/settings/ontology/proposals", "proposals"}}, {"ontology", "proposals"}, true},
        {{{"/agent/working-memory/history", "dates"}}, {"working-memory", "history"}, true},
        {{{"/agent/evolves", "edges"}}, {"graph", "evolves", "m1"}, true},
        {{{"/memories/m1/relations", "relations"}}, {"memories", "link", "list", "m1"}, true},
        {{{"/threads/t1", "messages"}}, {"threads", "show", "t1"}},
        {{{"/memories/m1", "items"}}, {"memories", "show", "m1"}},
        // The capabilities a path is built from are read, not built.
        {{{"/capabilities", "features"}, {"/spaces/s1", "spaces"}, {"/spaces", "spaces"}},
         {"spaces", "show", "--space-id", "s1"}},
    };
    // Each command runs four times: as text and as JSON, each with the ordinary and with the small
    // budget.
    for (const auto& c : cases) {
        for (const bool json : {false, true}) {
            std::vector<std::string> args = c.args;
            if (json) {
                // The flag belongs before the command words, hence the insertion at the front of a
                // copy.
                args.insert(args.begin(), "--json");
            }
            const std::string line = ::testing::PrintToString(args);
            // The run with the ordinary budget is the reference, so the test needs no copy of the
            // expected output.
            const RunResult held = run_with_slack(c.routes, args, std::nullopt);
            const RunResult small = run_with_slack(c.routes, args, kSmallSlack);
            EXPECT_EQ(small.code, 0) << line << "\n" << small.err;
            EXPECT_EQ(small.err, held.err) << line;
            EXPECT_EQ(small.out, held.out) << line;
            // Keeps two runs that both printed next to nothing from passing as equal.
            EXPECT_GT(small.out.size(), 20u) << line;
            if (json && c.as_received) {
                // The output is the same JSON indented by two, with its members in the order
                // received. Here the test may build the tree itself, as the budget binds only the
                // command.
                EXPECT_EQ(small.out, Json::parse(small_objects(c.routes.front().key)).dump(2) + "\n") << line;
            }
        }
    }
}

// {},{},...: elements that cost tens of bytes each once built.
std::string empty_objects() {
    // 300 pairs of braces and 299 commas make 899 bytes of text. Three times that is about nine
    // bytes for each element, far less than a built object takes.
    std::string tiny;
    for (int i = 0; i < kReplyElements; ++i) {
        tiny += (i > 0 ? ",{}" : "{}");
    }
    return tiny;
}

TEST(ReplyMemoryTest, WhatIsBuiltPastTheBudgetIsRefusedNamingTheEndpoint) {
    // A member the command builds to show it, a list element that gives a key twice (built to be
    // printed), a reply built whole and a list element's member that the command reads.
    const std::string tiny = empty_objects();
    // The body is written out by hand so that each row puts the costly list exactly where its
    // command has to build it.
    struct Case {
        std::string path;
        std::string body;
        std::vector<std::string> args;
    };
    // The doubled "id" in the second row is what forces that element to be built: printed from
    // where it lies, it would show the key twice. In the last row the list stands where a title is
    // expected.
    const std::vector<Case> cases = {
        {"/memories/m1", "{\"id\":\"m1\",\"labels\":[" + tiny + "]}", {"memories", "show", "m1"}},
        {"/settings/rules", "{\"rules\":[{\"id\":\"a\",\"id\":\"b\",\"x\":[" + tiny + "]}]}", {"--json", "rules", "list"}},
        {"/settings/agent-profiles/a1/export", "{\"items\":[" + tiny + "]}", {"agents", "export", "a1"}},
        {"/threads", "{\"threads\":[{\"id\":\"t\",\"title\":[" + tiny + "]}]}", {"threads", "list"}},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.allow_unused_replies();
        server.on("GET", c.path, FakeReply::text(200, c.body, "application/json"));
        test::LineOptions options;
        options.env = {{"TOLV_API_URL", server.base_url()}};
        options.transport = server.transport();
        options.reply_budget_slack = kSmallSlack;
        const RunResult run = test::run_line(c.args, options);
        EXPECT_EQ(run.code, 1) << c.path;
        // The message gives the size of the body, not of what was built. For the export,
        // {"items":[...]} is 911 bytes, so the limit is 3 * 911 + 256 = 2989.
        EXPECT_EQ(run.err, "error: reading response body from " + c.path +
                               ": too large to hold in memory (more than 3 times its " + std::to_string(c.body.size()) +
                               " bytes plus 256 bytes)\n")
            << c.path;
        // The refusal comes before anything is printed, so the user does not get half an answer
        // followed by an error.
        EXPECT_EQ(run.out, "") << c.path;
    }
}

// Streamed replies: each event is held to the budget of a whole reply, counted on its own data.
RunResult run_stream_with_slack(const std::string& path, const std::vector<Json>& events,
                                const std::vector<std::string>& args, std::optional<std::size_t> slack) {
    // The counterpart of run_with_slack for commands that post and read a stream. The events are
    // given as JSON and the fake server puts them into stream form.
    FakeServer server;
    server.allow_unused_replies();
    server.on("POST", path, FakeReply::events(events));
    test::LineOptions options;
    // `ontology draft` saves a file; a temporary directory made for this run keeps it away from
    // the system's own and from the files of other runs.
    options.env = {{"TOLV_API_URL", server.base_url()}, {"TMPDIR", test::make_temp_dir()}};
    options.transport = server.transport();
    options.reply_budget_slack = slack;
    return test::run_line(args, options);
}

const char* const kAskPath = "/agent/feed/input/stream";
const char* const kDraftPath = "/agent/ontology-builder/chat";

TEST(ReplyMemoryTest, EventsOfManySmallElementsPassWithinTheirBudget) {
    // What the commands do not show of an event is neither built nor held twice.
    Json result = Json::parse(small_objects("sources"));
    // Added after the list, so the type of the event stands behind 300 elements in its text: the
    // command has to get past them to learn what the event is.
    result["type"] = "ask_result";
    result["answer"] = "the answer\n";
    Json proposal = Json::parse(small_objects("items"));
    proposal["type"] = "proposal";
    proposal["reply"] = "a draft";
    // A list with a single object type; the extra pair of braces is what makes it a list and not
    // the object itself.
    proposal["draft"] = {{"objectTypes", {{{"key", "k"}, {"displayName", "K"}}}}};
    struct Case {
        std::string path;
        std::vector<Json> events;
        std::vector<std::string> args;
    };
    // The first row sends the answer as text before the result that repeats it, the second sends
    // the result alone. Both must pass with a budget counted for each event separately.
    const std::vector<Case> cases = {
        {kAskPath, {{{"type", "text"}, {"content", "the answer\n"}}, result}, {"ask", "q"}},
        {kAskPath, {result}, {"--json", "ask", "q"}},
        {kDraftPath, {proposal}, {"ontology", "draft", "lab"}},
        {kDraftPath, {proposal}, {"--json", "ontology", "draft", "lab"}},
    };
    for (const auto& c : cases) {
        const std::string line = ::testing::PrintToString(c.args);
        // As above, the run with the ordinary budget supplies the expected output.
        const RunResult held = run_stream_with_slack(c.path, c.events, c.args, std::nullopt);
        const RunResult small = run_stream_with_slack(c.path, c.events, c.args, kSmallSlack);
        EXPECT_EQ(small.code, 0) << line << "\n" << small.err;
        EXPECT_EQ(small.err, held.err) << line;
        // The comparison below cuts at "Draft saved". Where that text does not occur, find gives
        // npos and substr keeps the whole output, so the answers of `ask` are compared in full.
        EXPECT_GT(small.out.size(), 10u) << line;
        // The draft file's folder is in the output: only what precedes it is compared.
        EXPECT_EQ(small.out.substr(0, small.out.find("Draft saved")), held.out.substr(0, held.out.find("Draft saved")))
            << line;
    }
}

TEST(ReplyMemoryTest, AnEventBuiltPastTheBudgetIsRefusedNamingTheStream) {
    // The coverage `ask` reads of its result; the draft `ontology draft` shows and saves.
    const std::string tiny = empty_objects();
    // The event is kept as text to make its shape easy to read; it is parsed again before it is
    // sent and measured.
    struct Case {
        std::string path;
        std::string event;
        std::vector<std::string> args;
    };
    // In both rows the event's outer members are small, and the list lies in the one member the
    // command has to build, so reading the type alone does not exceed the budget.
    const std::vector<Case> cases = {
        {kAskPath, R"({"type":"ask_result","answer":"a","answer_status":"incomplete","coverage":{"c":[)" + tiny + "]}}",
         {"ask", "q"}},
        {kDraftPath, R"({"type":"proposal","draft":{"objectTypes":[)" + tiny + "]}}", {"ontology", "draft", "lab"}},
    };
    for (const auto& c : cases) {
        const RunResult run = run_stream_with_slack(c.path, {Json::parse(c.event)}, c.args, kSmallSlack);
        EXPECT_EQ(run.code, 1) << c.path;
        // The size is that of the event's JSON written compactly, without the "data: " in front or
        // the empty line after it. It is taken from a new dump because that is the form the server
        // sends.
        EXPECT_EQ(run.err, "error: reading response body from " + c.path +
                               ": too large to hold in memory (more than 3 times its " +
                               std::to_string(Json::parse(c.event).dump().size()) + " bytes plus 256 bytes)\n")
            << c.path;
        EXPECT_EQ(run.out, "") << c.path;
    }
}

// A reply of ill-formed UTF-8: each bad byte is three bytes of U+FFFD once decoded, and the budget is
// counted on the bytes that arrived.
std::string bad_bytes(std::size_t count) {
    // The byte 0xFF occurs nowhere in well-formed UTF-8, so each one is an error by itself and
    // gives one replacement character.
    return std::string(count, '\xFF');
}

// What bad_bytes(count) must read as once decoded, three bytes for each: 2000 bad bytes become
// 6000.
std::string replacements(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += "\uFFFD";
    }
    return text;
}

// Like run_with_slack, but the body is the caller's, byte for byte, since a list built through
// JSON could not carry ill-formed text.
RunResult run_reply(const std::string& path, const std::string& body, const std::vector<std::string>& args,
                    std::optional<std::size_t> slack) {
    FakeServer server;
    server.allow_unused_replies();
    server.on("GET", path, FakeReply::text(200, body, "application/json"));
    test::LineOptions options;
    options.env = {{"TOLV_API_URL", server.base_url()}};
    options.transport = server.transport();
    options.reply_budget_slack = slack;
    return test::run_line(args, options);
}

TEST(ReplyMemoryTest, AOneStringReplyOfIllFormedBytesIsPrintedFromWhereItLies) {
    // Built, the decoded string would take what three times the bytes leave beside the text.
    constexpr std::size_t kBad = 2000;
    // An empty `out` means that the output is JSON and is checked by parsing it instead of
    // comparing its text.
    struct Case {
        std::string path;
        std::string body;
        std::vector<std::string> args;
        std::string out;
    };
    // The first body is 2036 bytes long, so the small budget is 3 * 2036 + 256 = 6364. The decoded
    // content alone is 6000 of these, which leaves no room for a second copy: it has to be printed
    // straight from the held text.
    const std::vector<Case> cases = {
        {"/memories/m1", R"({"id":"m1","title":"t","content":")" + bad_bytes(kBad) + "\"}",
         {"memories", "show", "m1"},
         "\nt\nID: m1\nImportance: 0.0  Source: \nDate: -\n\n" + replacements(kBad) + "\n\n"},
        {"/memories/m1", R"({"id":"m1","title":"t","content":")" + bad_bytes(kBad) + "\"}",
         {"--json", "memories", "show", "m1"}, ""},
        {"/resources/resolve", R"({"body":")" + bad_bytes(kBad) + "\"}", {"resources", "get", "r"},
         replacements(kBad) + "\n"},
    };
    for (const auto& c : cases) {
        const std::string line = ::testing::PrintToString(c.args);
        const RunResult held = run_reply(c.path, c.body, c.args, std::nullopt);
        const RunResult small = run_reply(c.path, c.body, c.args, kSmallSlack);
        EXPECT_EQ(small.code, 0) << line << "\n" << small.err;
        // The two budgets must give the same output. That alone would not show that the output is
        // right, so it is also compared with the replacement characters below.
        EXPECT_EQ(small.out, held.out) << line;
        if (!c.out.empty()) {
            EXPECT_EQ(small.out, c.out) << line;
        } else {
            // Parsing the output also proves that it is valid JSON again: the bad bytes were
            // replaced, not passed through.
            EXPECT_EQ(Json::parse(small.out)["content"], replacements(kBad)) << line;
        }
    }
}

TEST(ReplyMemoryTest, AReplyOfIllFormedBytesIsRefusedNamingTheBytesThatArrived) {
    // The labels are built; the decoded content has taken most of what three times the body allows.
    const std::string body = R"({"id":"m1","content":")" + bad_bytes(3000) + R"(","labels":["a","b","c","d","e","f","g","h","i","j"]})";
    // The body is 3075 bytes, which allows 3 * 3075 + 256 = 9481. The content decodes to 9000, so
    // 481 are left for the other text and for building the ten labels.
    const RunResult run = run_reply("/memories/m1", body, {"memories", "show", "m1"}, kSmallSlack);
    EXPECT_EQ(run.code, 1);
    // The number is that of the 3075 bytes received, not of the longer decoded text, so the user
    // can compare it with what the server sent.
    EXPECT_EQ(run.err, "error: reading response body from /memories/m1: too large to hold in memory (more than 3 "
                       "times its " + std::to_string(body.size()) + " bytes plus 256 bytes)\n");
    EXPECT_EQ(run.out, "");
}

TEST(ReplyMemoryTest, AStringOfIllFormedBytesBuiltIntoATreeReadsAsReplacementsOrIsRefused) {
    // Commands that build what they read, a reply whole or the members they pick: within the budget, a
    // string of bad bytes prints as the same string of U+FFFD sent well-formed would; past it (the
    // decoded text holds what three times the bytes allow), it is refused naming the reply.
    constexpr std::size_t kBad = 2000;
    // One scripted reply. A body without an "@" is sent as it stands, as the side requests of
    // `spaces show` need.
    struct Route {
        std::string method;
        std::string path;
        std::string body;  // "@" stands for the string
    };
    // The order matters: the error is expected to name the first route, and its body is the one
    // measured.
    struct Case {
        std::vector<Route> routes;  // the first carries the string
        std::vector<std::string> args;
    };
    // The string sits at various depths: directly in the reply, inside a nested object and inside
    // an element of a list. Two of the commands post, so the budget is shown to hold whatever the
    // method.
    const std::vector<Case> cases = {
        {{{"GET", "/settings/agent-profiles/a1/export", R"({"name":"@"})"}}, {"agents", "export", "a1"}},
        {{{"GET", "/fs/grep", R"({"matches":[{"path":"/memories/a","line":2,"match":"@"}]})"}}, {"fs", "grep", "q"}},
        {{{"POST", "/agent/trigger/memory-catchup", R"({"status":"@","catch_up":{"active":true,"target_days":3}})"}},
         {"feed", "catchup"}},
        {{{"POST", "/entities/e1/merge/preview", R"({"source":{"name":"@"},"target":{"name":"t"}})"}},
         {"entities", "merge", "e1", "--into", "e2"}},
        {{{"GET", "/sources/a1/content", R"({"content":"@","offset":0})"}}, {"library", "read", "a1"}},
        {{{"GET", "/fs/cat", R"({"body":"@"})"}}, {"fs", "cat", "/f"}},
        {{{"GET", "/spaces/s1", R"({"id":"s1","name":"@"})"}, {"GET", "/capabilities", "{}"},
          {"GET", "/spaces", R"({"spaces":[]})"}},
         {"spaces", "show", "--space-id", "s1"}},
    };
    // Runs a case with the given text put in for the "@" and hands back, through `body`, the first
    // reply as it was sent, so the caller can work out the size named in the error.
    const auto run = [](const Case& c, const std::string& text, std::optional<std::size_t> slack, std::string& body) {
        FakeServer server;
        server.allow_unused_replies();
        for (const auto& route : c.routes) {
            std::string reply = route.body;
            // Replaces a single "@" in each body, which is as many as the cases hold.
            if (const auto at = reply.find('@'); at != std::string::npos) {
                reply.replace(at, 1, text);
            }
            // Compares addresses to recognise the first route; that works because the loop goes
            // over references to the elements and not over copies.
            if (&route == &c.routes.front()) {
                body = reply;
            }
            server.on(route.method, route.path, FakeReply::text(200, reply, "application/json"));
        }
        test::LineOptions options;
        options.env = {{"TOLV_API_URL", server.base_url()}};
        options.transport = server.transport();
        options.reply_budget_slack = slack;
        return test::run_line(c.args, options);
    };
    for (const auto& c : cases) {
        const std::string line = ::testing::PrintToString(c.args);
        std::string body;
        // The reference: the same reply with U+FFFD already in it, which is well-formed and needs
        // no repair.
        const RunResult sent_well_formed = run(c, replacements(kBad), std::nullopt, body);
        const RunResult decoded = run(c, bad_bytes(kBad), std::nullopt, body);
        EXPECT_EQ(decoded.code, 0) << line << "\n" << decoded.err;
        EXPECT_EQ(decoded.err, sent_well_formed.err) << line;
        EXPECT_EQ(decoded.out, sent_well_formed.out) << line;
        // Equality would also hold if both runs left the string out, so the full row of 2000
        // replacement characters has to be found in the output.
        EXPECT_NE(decoded.out.find(replacements(kBad)), std::string::npos) << line;

        // This call sets `body` anew, so the size below belongs to the reply with the bad bytes.
        // For `fs cat` that is 2011 bytes and a budget of 6289: the decoded 6000 fit once, but not
        // a second time in a built tree.
        const RunResult refused = run(c, bad_bytes(kBad), kSmallSlack, body);
        EXPECT_EQ(refused.code, 1) << line;
        EXPECT_EQ(refused.err, "error: reading response body from " + c.routes.front().path +
                                   ": too large to hold in memory (more than 3 times its " +
                                   std::to_string(body.size()) + " bytes plus 256 bytes)\n")
            << line;
        // Even a command that could have printed other members first prints none of them before
        // the refusal.
        EXPECT_EQ(refused.out, "") << line;
    }
}

}  // namespace
}  // namespace tolv
