// What each request method sends: method, URL, body, headers, timeout and proxy choice.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/env.h"
#include "core/json/json_string_lists.h"
#include "fake_server/recorded_transport.h"
#include "fake_server/temp_dir.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

using test::RecordedTransport;

// One row of the header table. The expected list is compared as a whole, so a missing header, an
// extra one or a changed order each fail the row.
struct HeaderCase {
    const char* what;
    std::map<std::string, std::string, std::less<>> env;
    std::string key;
    http::HeaderList expected;
};

// Two headers go out in every row. Authorization and X-TOLV-API-Key appear together in the rows
// with k1, and the encoded space id stands between the fixed headers and these two. "Team A/x"
// becomes Team%20A%2Fx, as a space is byte 0x20 and a slash 0x2F.
TEST(StandardHeadersTest, KeyAndDefaultSpaceDecideTheHeaders) {
    const std::vector<HeaderCase> cases = {
        {"nothing", {}, "", {{"X-Tolv-Client", "tolv-cli"}, {"x-tolv-space-protocol", "exact-v1"}}},
        {"key",
         {},
         "k1",
         {{"X-Tolv-Client", "tolv-cli"},
          {"x-tolv-space-protocol", "exact-v1"},
          {"Authorization", "Bearer k1"},
          {"X-TOLV-API-Key", "k1"}}},
        {"space and key",
         {{"TOLV_SPACE", "Team A/x"}},
         "k1",
         {{"X-Tolv-Client", "tolv-cli"},
          {"x-tolv-space-protocol", "exact-v1"},
          {"x-tolv-space-id-encoded", "percent-v1:Team%20A%2Fx"},
          {"Authorization", "Bearer k1"},
          {"X-TOLV-API-Key", "k1"}}},
        {"empty space id",
         {{"TOLV_SPACE_ID", ""}},
         "",
         {{"X-Tolv-Client", "tolv-cli"},
          {"x-tolv-space-protocol", "exact-v1"},
          {"x-tolv-space-id-encoded", "percent-v1:"}}},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        auto values = c.env;
        // The default space can also come from config.json in this folder, as the next test shows.
        // A fresh folder for each row keeps the config of whoever runs the tests, and of earlier
        // rows, out of the result.
        values["TOLV_CLI_CONFIG_DIR"] = dir.path();
        MapEnv env(values);
        // Shared with the client, so the record of what was sent can still be read once the
        // temporary client is gone.
        auto transport = std::make_shared<RecordedTransport>();
        transport->reply(200, "{}");
        build_api_client("http://127.0.0.1:1", c.key, env, transport).get_json("/x", {}, 5);
        EXPECT_EQ(transport->requests().at(0).headers, c.expected) << c.what;
    }
}

// The raw string hands the parser the six characters of the escape, which it decodes to a real NUL
// inside the id. The build itself must throw, before there is a client that could send a request.
TEST(StandardHeadersTest, NulInTheDefaultSpaceFailsTheBuild) {
    test::TempDir dir;
    test::write_file(dir.file("config.json"), R"({"space_id": "a\u0000b"})");
    MapEnv env({{"TOLV_CLI_CONFIG_DIR", dir.path()}});
    auto transport = std::make_shared<RecordedTransport>();
    try {
        build_api_client("http://127.0.0.1:1", "", env, transport);
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "Space ID must not contain NUL characters");
    }
    EXPECT_TRUE(transport->requests().empty());
}

// Eight calls go out against replies queued beforehand, then each recorded request is compared
// with the row at the same index. The timeouts all differ, so a value passed to the wrong request
// shows up.
TEST(RequestShapeTest, MethodsUrlsBodiesAndTimeouts) {
    MapEnv env;
    auto transport = std::make_shared<RecordedTransport>();
    ApiClient client = build_api_client("http://127.0.0.1:14242", "", env, transport);
    for (int i = 0; i < 8; ++i) {
        transport->reply(200, "{}");
    }
    // The query is form-encoded: the space in "a b&c" becomes a plus and the ampersand %26, so it
    // cannot start a new parameter. The parameters keep the order given.
    client.get_json("/memories/search", {{"q", "a b&c"}, {"limit", "5"}}, 60);
    client.post_json("/memories", Json{{"content", "x"}, {"a", 1}}, 61);
    // An escaped path must go out as written: decoded it would be the parent folder "..", and
    // escaped a second time it would read %252E%252E.
    client.put_json("/a/%2E%2E", Json::array(), 62);
    client.patch_json("/a", Json{{"k", nullptr}}, 63);
    client.delete_json("/a", {{"force", "true"}}, 64);
    // The data is built with an explicit length, as its first byte is a NUL that would otherwise
    // end the string at once.
    client.post_multipart("/threads/parse-bulk-upload",
                          {"file", "bulk-import.bin", "application/octet-stream", std::string("\x00\xFF", 2)},
                          {{"source", "x"}, {"note", "y"}}, 120);
    (void)client.try_get_json("/b", {}, 65);
    (void)client.try_post_json("/b", Json(nullptr), 66);

    const auto& sent = transport->requests();
    // The loop below indexes the expected rows by position and sent[5] is read after it, so a
    // wrong count has to stop the test here.
    ASSERT_EQ(sent.size(), 8u);
    // The third field tells no body at all from a body of JSON null: GET, DELETE and the multipart
    // upload have none, while the last call sends the text null. In the first POST, content stays
    // ahead of a, so members are written in the order they were added, not sorted.
    const std::vector<std::tuple<std::string, std::string, std::optional<std::string>, unsigned>> expected = {
        {"GET", "http://127.0.0.1:14242/memories/search?q=a+b%26c&limit=5", std::nullopt, 60},
        {"POST", "http://127.0.0.1:14242/memories", R"({"content":"x","a":1})", 61},
        {"PUT", "http://127.0.0.1:14242/a/%2E%2E", "[]", 62},
        {"PATCH", "http://127.0.0.1:14242/a", R"({"k":null})", 63},
        {"DELETE", "http://127.0.0.1:14242/a?force=true", std::nullopt, 64},
        {"POST", "http://127.0.0.1:14242/threads/parse-bulk-upload", std::nullopt, 120},
        {"GET", "http://127.0.0.1:14242/b", std::nullopt, 65},
        {"POST", "http://127.0.0.1:14242/b", "null", 66},
    };
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const auto& [method, url, body, timeout] = expected[i];
        EXPECT_EQ(sent[i].method, method) << i;
        EXPECT_EQ(sent[i].url, url) << i;
        EXPECT_EQ(sent[i].body, body) << i;
        EXPECT_EQ(sent[i].timeout_seconds, timeout) << i;
        EXPECT_FALSE(sent[i].use_proxy) << "loopback base URL";
        // A JSON body brings its Content-Type exactly once. Requests without one, the multipart
        // upload among them, must not claim to be JSON.
        const bool json_body = body.has_value();
        EXPECT_EQ(std::count(sent[i].headers.begin(), sent[i].headers.end(),
                             std::pair<std::string, std::string>("Content-Type", "application/json")),
                  json_body ? 1 : 0)
            << i;
    }
    // Index 5 is the multipart upload, the sixth call. Its content is held in parts: the file
    // first, then the form fields in the order given, which carry no file name.
    const auto& parts = sent[5].parts;
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].name, "file");
    EXPECT_EQ(parts[0].file_name, "bulk-import.bin");
    EXPECT_EQ(parts[0].mime_type, "application/octet-stream");
    EXPECT_EQ(parts[0].data, std::string("\x00\xFF", 2));
    EXPECT_EQ(parts[1].name, "source");
    EXPECT_EQ(parts[1].file_name, std::nullopt);
    EXPECT_EQ(parts[2].data, "y");
}

// The body written while it is sent is exactly the compact JSON of the body with the text in place:
// every control character, quote and backslash escaped, other text as it is, ill-formed UTF-8 replaced.
TEST(RequestShapeTest, ATextBodyIsWrittenAsItIsSent) {
    std::string text;
    for (int byte = 1; byte < 0x80; ++byte) {
        text += static_cast<char>(byte);
    }
    text += "\u00e9\"\\";
    const std::string long_text(200 * 1024, '\x1f');
    test::TempDir dir;
    MapEnv env{{"TOLV_CLI_CONFIG_DIR", dir.path()}};
    // The last text ends in two ill-formed bytes: 0xff, which never occurs in UTF-8, and 0xc3, a
    // lead byte whose second byte is missing at the very end.
    for (const std::string& sent : {text, long_text, std::string(), text + "\xff\xc3"}) {
        auto transport = std::make_shared<RecordedTransport>();
        transport->reply(200, "{\"ok\":true}");
        Json body = Json::object();
        body["a"] = 1;
        // Only holds the place of the text. With members before and after it, the text has to be
        // put into the middle of the body, and the rest still has to be escaped.
        body["text"] = "";
        body["z"] = {{"k", Json::array({"\x01"})}};
        const Json reply =
            build_api_client("http://127.0.0.1:1", "", env, transport).post_json_with_text("/t", body, "text", sent, 9);
        EXPECT_EQ(reply, Json({{"ok", true}}));
        const http::HttpRequest& request = transport->requests().at(0);
        ASSERT_TRUE(request.body_source.has_value());
        std::string written;
        char buffer[4096];
        // The source is drained after the temporary client is gone, so it must not depend on it. A
        // read of 0 bytes ends the body.
        while (const std::size_t n = request.body_source->read(buffer, sizeof buffer)) {
            written.append(buffer, n);
        }
        body["text"] = sent;
        // The replace handler writes U+FFFD for ill-formed bytes, where the default one would
        // throw. The two bad bytes of the last text thus become six.
        const std::string expected = body.dump(-1, ' ', false, Json::error_handler_t::replace);
        EXPECT_EQ(written, expected);
        // The size counts the bytes written, after escaping and replacement, not those of the text
        // handed in.
        EXPECT_EQ(request.body_source->size, expected.size());
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.headers.at(0), (std::pair<std::string, std::string>{"Content-Type", "application/json"}));
    }
}

// An array body member written element by element as it is sent: the same bytes as the body written
// whole, whatever size the transport reads in, and the size told beforehand. Each element is measured
// once, all before any is written, then written once, in order.
TEST(RequestShapeTest, AnArrayBodyIsWrittenAsItIsSent) {
    // No element, one empty object, a mixed list with ill-formed UTF-8 and an element that is
    // itself an array, and a long list. The last has 300 elements of 1014 bytes each, over 300000
    // in all, so it takes several reads even with the larger buffer.
    const std::vector<std::vector<Json>> lists = {
        {},
        {Json::object()},
        {{{"role", "user"}, {"content", "a\x01\"b\\\n"}}, {{"role", "assistant"}, {"content", "ok \xff\xc3"}},
         Json::array({1, nullptr, "\u00e9"})},
        std::vector<Json>(300, Json({{"content", std::string(1000, 'x')}})),
    };
    test::TempDir dir;
    MapEnv env{{"TOLV_CLI_CONFIG_DIR", dir.path()}};
    for (const std::vector<Json>& items : lists) {
        for (const std::size_t chunk : {std::size_t{3}, std::size_t{65536}}) {
            auto transport = std::make_shared<RecordedTransport>();
            transport->reply(200, "{\"ok\":true}");
            Json body = Json::object();
            body["a"] = 1;
            body["messages"] = Json::array();
            body["z"] = {{"k", Json::array({"\x01"})}};
            // Both callbacks log here in call order. The log, the callbacks and the items must
            // outlive the request, as the body is only read further down.
            std::string calls;
            // The size returned must be that of the text write_item appends for the same index, as
            // the body's size is told before any element is written.
            const auto measure_item = [&](std::size_t index) {
                calls += "m" + std::to_string(index) + " ";
                return compact_json_text(items[index]).size();
            };
            const auto write_item = [&](std::size_t index, std::string& out) {
                calls += "w" + std::to_string(index) + " ";
                out += compact_json_text(items[index]);
            };
            const Json reply = build_api_client("http://127.0.0.1:1", "", env, transport)
                                   .try_post_json_with_items("/t", body, "messages", items.size(), measure_item,
                                                             write_item, 9)
                                   .take();
            EXPECT_EQ(reply, Json({{"ok", true}}));
            const http::HttpRequest& request = transport->requests().at(0);
            ASSERT_TRUE(request.body_source.has_value());
            std::string written;
            std::vector<char> buffer(chunk);
            while (const std::size_t n = request.body_source->read(buffer.data(), buffer.size())) {
                written.append(buffer.data(), n);
            }
            body["messages"] = items;
            const std::string expected = body.dump(-1, ' ', false, Json::error_handler_t::replace);
            EXPECT_EQ(written, expected);
            EXPECT_EQ(request.body_source->size, expected.size());
            EXPECT_EQ(request.headers.at(0), (std::pair<std::string, std::string>{"Content-Type", "application/json"}));
            std::string expected_calls;
            // For two elements this gives "m0 m1 w0 w1 ", and for an empty list nothing. An
            // element measured twice, or written before the last was measured, breaks the match.
            for (const char* step : {"m", "w"}) {
                for (std::size_t index = 0; index < items.size(); ++index) {
                    expected_calls += step + std::to_string(index) + " ";
                }
            }
            EXPECT_EQ(calls, expected_calls);
        }
    }
    // The body below has no messages member for the elements to go into. The call names one
    // element, so a check made too late would reach a callback and fail there; nothing may be sent
    // either.
    auto transport = std::make_shared<RecordedTransport>();
    const auto no_item = [](std::size_t) -> std::size_t {
        ADD_FAILURE() << "an element was measured";
        return 0;
    };
    try {
        (void)build_api_client("http://127.0.0.1:1", "", env, transport)
            .try_post_json_with_items("/t", Json({{"a", 1}}), "messages", 1, no_item,
                                      [](std::size_t, std::string&) { ADD_FAILURE() << "an element was written"; }, 9);
        FAIL() << "a body without the member was sent";
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "the request body has no member messages");
    }
    EXPECT_TRUE(transport->requests().empty());
}

TEST(RequestShapeTest, ProxiesApplyOnlyToRemoteServers) {
    MapEnv env;
    for (const auto& [url, use_proxy] :
         std::vector<std::pair<std::string, bool>>{{"http://localhost:1", false},
                                                   {"http://LOCALHOST.:1", false},
                                                   {"http://api.localhost", false},
                                                   {"http://127.0.0.2", false},
                                                   {"http://[::1]:1", false},
                                                   {"http://192.168.1.5:14242", true},
                                                   {"http://[::ffff:127.0.0.1]", true},
                                                   {"https://cloud.example.com/remote-api", true},
                                                   {"not a url", true}}) {
        auto transport = std::make_shared<RecordedTransport>();
        ApiClient client = build_api_client(url, "", env, transport);
        EXPECT_EQ(client.use_proxy(), use_proxy) << url;
        transport->reply(200, "");
        client.get_json("/x", {}, 1);
        EXPECT_EQ(transport->requests().at(0).use_proxy, use_proxy) << url;
        // The path is simply appended: case, trailing dot and a path in the base stay, so the
        // cloud row is asked at /remote-api/x.
        EXPECT_EQ(transport->requests().at(0).url, url + "/x") << "the base URL is used as given";
    }
}

}  // namespace
}  // namespace tolv
