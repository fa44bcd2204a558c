// How replies and failures become results and errors, over the recorded transport.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/env.h"
#include "fake_server/recorded_transport.h"

namespace tolv {
namespace {

using test::RecordedTransport;

class ReplyMappingTest : public ::testing::Test {
protected:
    ApiClient client() { return build_api_client("http://127.0.0.1:14242", "", m_env, m_transport); }

    // The general error of get_json, or "ok: <json>".
    std::string get_outcome(const std::string& path) {
        try {
            return "ok: " + client().get_json(path, {}, 5).dump();
        } catch (const Error& error) {
            return error.chain();
        }
    }

    MapEnv m_env;
    std::shared_ptr<RecordedTransport> m_transport = std::make_shared<RecordedTransport>();
};

struct MappingCase {
    const char* what;
    int status;
    std::string body;
    std::string expected;
};

TEST_F(ReplyMappingTest, EveryRow) {
    const std::string accented_300 = [] {
        std::string text;
        for (int i = 0; i < 300; ++i) {
            text += "\u00E9";
        }
        return text;
    }();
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
        {"502 empty", 502, "", "/memories/abc returned 502: "},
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
        m_transport->reply(c.status, c.body);
        EXPECT_EQ(get_outcome("/memories/abc"), c.expected) << c.what;
    }
}

TEST_F(ReplyMappingTest, BareWordIsInvalidJson) {
    m_transport->reply(200, "hello");
    const std::string outcome = get_outcome("/memories/abc");
    EXPECT_EQ(outcome.rfind("parsing JSON from /memories/abc: ", 0), 0u) << outcome;
    EXPECT_NE(outcome.find("parse error"), std::string::npos) << outcome;
}

TEST_F(ReplyMappingTest, UnreadableBodyIsResponseBodyWhateverTheStatus) {
    for (int status : {200, 500}) {
        http::HttpReply reply;
        reply.status = status;
        reply.body_error = "Connection reset by peer";
        m_transport->reply(reply);
        EXPECT_EQ(get_outcome("/x"), "reading response body from /x: Connection reset by peer");
    }
}

TEST_F(ReplyMappingTest, TryMethodsHandTheErrorBack) {
    m_transport->reply(404, R"({"detail":"gone","error_code":"missing"})");
    ApiResult result = client().try_get_json("/things/1", {{"q", "x"}}, 5);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().is_status(404));
    EXPECT_EQ(result.error().endpoint(), "/things/1");
    EXPECT_EQ(result.error().detail(), "gone");
    EXPECT_EQ(result.error().error_code(), "missing");
    EXPECT_EQ(format_api_error(result.error()), "/things/1 returned 404: gone");
    EXPECT_EQ(result.error().debug_string(),
              R"(Status { endpoint: "/things/1", status: 404, detail: "gone", error_code: Some("missing") })");

    m_transport->reply(201, R"({"id":"t"})");
    ApiResult created = client().try_post_json("/things", Json{{"a", 1}}, 5);
    ASSERT_TRUE(created.ok());
    EXPECT_EQ(created.value()["id"], "t");
}

TEST_F(ReplyMappingTest, SendFailuresReadDifferentlyPerMethod) {
    const std::string cause = "Failed to connect to 127.0.0.1 port 14242: Connection refused";
    m_transport->fail(cause);
    EXPECT_EQ(get_outcome("/memories"), "connecting to http://127.0.0.1:14242: " + cause);

    m_transport->fail(cause);
    try {
        client().post_json("/memories", Json::object(), 60);
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "connecting to http://127.0.0.1:14242 for /memories: " + cause);
    }

    m_transport->fail(cause);
    ApiResult result = client().try_get_json("/memories", {}, 5);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), ApiError::Kind::Transport);
    EXPECT_EQ(result.error().base_url(), "http://127.0.0.1:14242");
    EXPECT_EQ(result.error().source(), cause);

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
    m_transport->reply(200, std::string("\x00\x01raw", 5), {{"Content-Disposition", "attachment; filename=\"a.md\""}});
    BytesReply bytes = client().get_bytes("/wiki/export", {{"format", "md"}}, 30);
    EXPECT_EQ(bytes.bytes, std::string("\x00\x01raw", 5));
    EXPECT_EQ(bytes.content_disposition, "attachment; filename=\"a.md\"");
    EXPECT_EQ(m_transport->requests().back().url, "http://127.0.0.1:14242/wiki/export?format=md");

    m_transport->reply(200, "x", {{"Content-Disposition", "attachment; filename=\"\u00E9.md\""}});
    EXPECT_EQ(client().get_bytes("/wiki/export", {}, 30).content_disposition, std::nullopt);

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

    http::HttpReply refused;
    refused.status = 404;
    refused.body = "ignored";
    refused.body_error = "reset";
    m_transport->reply(refused);
    try {
        client().get_bytes("/wiki/page", {}, 30);
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "/wiki/page returned 404: ");
    }
}

TEST_F(ReplyMappingTest, InvalidMimeTypeFailsBeforeAnyRequest) {
    try {
        client().post_multipart("/library/add", {"file", "a.txt", "textplain", "x"}, {}, 60);
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.messages().front(), "setting multipart MIME type");
    }
    EXPECT_TRUE(m_transport->requests().empty());
}

TEST_F(ReplyMappingTest, StreamHandsOverTwoHundredBodiesAndRefusesOthers) {
    m_transport->reply(200, "data: {\"type\":\"a\"}\n\n");
    std::string received;
    client().post_json_stream("/agent/feed/input/stream", Json{{"q", 1}}, 120, [&](std::string_view piece) {
        received.append(piece);
        return true;
    });
    EXPECT_EQ(received, "data: {\"type\":\"a\"}\n\n");

    m_transport->reply(503, R"({"detail":"busy"})");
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

}  // namespace
}  // namespace tolv
