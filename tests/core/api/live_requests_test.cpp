// The API client over real libcurl against the fake server.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/api/api_client.h"
#include "core/config/connection_settings.h"
#include "core/env.h"
#include "fake_server/fake_server.h"
#include "fake_server/temp_dir.h"
#include "support/run_tolv.h"
#include "support/without_room.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

// A loopback port nobody listens on: connecting to it is refused at once.
int dead_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Value initialisation leaves sin_port at zero, which asks the kernel to pick a free port
    // during bind. Only getsockname can then tell which one it picked.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Goes in as the room the buffer offers and comes back as the size written, so it has to be
    // set before the call.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The kernel stores the port in network byte order, while callers put the plain number into a
    // URL. Since listen was never called, nothing accepts connections on it.
    return ntohs(address.sin_port);
}

// Runs the body and turns a thrown Error into its full text, so a test can compare a failure with
// a single string. An exception of another type is not caught here and fails the test through
// gtest.
std::string chain_of(const std::function<void()>& body) {
    try {
        body();
    } catch (const Error& error) {
        return error.chain();
    }
    // A marker no expected message equals: a call that wrongly succeeds shows up as a plain
    // mismatch in the comparison.
    return "(no error)";
}

// gtest builds a new fixture for every test, so scripted replies, recorded requests and the
// configuration directory are not carried from one test to the next.
class LiveRequestsTest : public ::testing::Test {
protected:
    // The environment a client is built from. The configuration directory is written after the
    // caller's values and so wins over one passed in; it points into the temporary directory,
    // where a test may place its own config.json.
    MapEnv env(std::map<std::string, std::string, std::less<>> values = {}) {
        values["TOLV_CLI_CONFIG_DIR"] = m_dir.path();
        return MapEnv(std::move(values));
    }

    FakeServer m_server;
    test::TempDir m_dir;
};

// The whole way from environment to wire: the key loses the blanks around it ("  k1  " is sent as
// "k1"), the space name is percent-encoded, and the slash added after the base URL must not end up
// doubled in the request target.
TEST_F(LiveRequestsTest, ResolvedKeyAndDefaultSpaceTravelAsHeaders) {
    MapEnv run_env =
        env({{"TOLV_API_KEY", "  k1  "}, {"TOLV_SPACE", "Team A/x"}, {"TOLV_API_URL", m_server.base_url() + "/"}});
    m_server.on("GET", "/memories/search", FakeReply::json(200, {{"memories", Json::array()}}));
    const ResolvedApiUrl url = resolve_api_url(std::nullopt, run_env);
    ApiClient client = build_api_client(url.url, resolve_api_key(run_env), run_env);
    // Query values are encoded as in a form: the blank becomes "+" and the ampersand "%26", so "a
    // b&c" stays one value and does not start a second parameter. The decoded query below has to
    // give back the original pairs.
    const Json reply = client.get_json("/memories/search", {{"q", "a b&c"}, {"limit", "5"}}, 60);
    EXPECT_EQ(reply, Json({{"memories", Json::array()}}));

    const auto request = m_server.only_request();
    EXPECT_EQ(request.target, "/memories/search?q=a+b%26c&limit=5");
    EXPECT_EQ(request.query, (test::HeaderPairs{{"q", "a b&c"}, {"limit", "5"}}));
    EXPECT_EQ(request.header("X-Tolv-Client"), "tolv-cli");
    EXPECT_EQ(request.header("x-tolv-space-protocol"), "exact-v1");
    // The prefix names the encoding. A blank is %20 here, not the "+" of the query, and the slash
    // is %2F.
    EXPECT_EQ(request.header("x-tolv-space-id-encoded"), "percent-v1:Team%20A%2Fx");
    EXPECT_EQ(request.header("Authorization"), "Bearer k1");
    EXPECT_EQ(request.header("X-TOLV-API-Key"), "k1");
    // Looked for as a substring, because the other encodings offered depend on how libcurl was
    // built.
    EXPECT_NE(request.header("Accept-Encoding").value_or("").find("gzip"), std::string::npos);
    // libcurl adds no User-Agent by itself, so the header is missing unless the client sets one.
    EXPECT_EQ(request.header("User-Agent"), std::nullopt);
    EXPECT_TRUE(m_server.all_replies_used());
}

// An empty key and an unset space must leave their headers out altogether; an empty "Bearer " or
// an empty space id would be a different request to the server.
TEST_F(LiveRequestsTest, WithoutKeyAndSpaceOnlyTheTwoProtocolHeaders) {
    MapEnv run_env = env();
    m_server.on("POST", "/memories", FakeReply::json(201, {{"id", "m1"}}));
    ApiClient client = build_api_client(m_server.base_url(), resolve_api_key(run_env), run_env);
    EXPECT_EQ(client.post_json("/memories", Json{{"content", "hi"}}, 60), Json({{"id", "m1"}}));
    const auto request = m_server.only_request();
    EXPECT_EQ(request.header("X-Tolv-Client"), "tolv-cli");
    EXPECT_EQ(request.header("x-tolv-space-protocol"), "exact-v1");
    for (const char* absent : {"x-tolv-space-id-encoded", "Authorization", "X-TOLV-API-Key"}) {
        EXPECT_EQ(request.header(absent), std::nullopt) << absent;
    }
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // Compared as raw text, which also fixes that the body is written compactly, without blanks.
    EXPECT_EQ(request.body, R"({"content":"hi"})");
}

TEST_F(LiveRequestsTest, ConnectionRefusedNamesTheBaseUrlWithoutTrailingSlash) {
    const std::string base = "http://127.0.0.1:" + std::to_string(dead_port());
    MapEnv run_env = env();
    // Two slashes are added, so removing just one would still show in the messages compared below.
    const ResolvedApiUrl url = resolve_api_url(base + "//", run_env);
    ApiClient client = build_api_client(url.url, "", run_env);
    const std::string get_error = chain_of([&] { client.get_json("/memories", {}, 5); });
    // rfind with position 0 matches at the start only, so this is a prefix test. What follows is
    // the transport's own wording, which is not fixed here beyond being present.
    EXPECT_EQ(get_error.rfind("connecting to " + base + ": ", 0), 0u) << get_error;
    EXPECT_GT(get_error.size(), ("connecting to " + base + ": ").size()) << "the cause follows";
    // For the same failure, a POST names the path besides the base URL, while a GET names the base
    // URL alone.
    const std::string post_error = chain_of([&] { client.post_json("/memories", Json::object(), 5); });
    EXPECT_EQ(post_error.rfind("connecting to " + base + " for /memories: ", 0), 0u) << post_error;
    // The try form hands the failure back as a value; its kind lets a caller tell an unreachable
    // server from one that answered with an error status.
    ApiResult result = client.try_get_json("/memories", {}, 5);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), ApiError::Kind::Transport);
}

// An address holding a NUL byte (config.json can hold one) is refused as such before any connection:
// libcurl would read it only up to the NUL, here to 192.0.2.1, while it is judged as a whole, here as
// 127.0.0.1 after user info.
TEST_F(LiveRequestsTest, AnAddressHoldingANulIsRefusedBeforeAnyConnection) {
    const std::string port = std::to_string(m_server.port());
    // Inside the raw string the escape is six plain characters in the file; the NUL comes into
    // being only when the JSON is parsed. The port is the fake server's, so a connection to the
    // part after the user info would be recorded there.
    test::write_file(m_dir.path() + "/config.json",
                     R"({"api_url": "http://192.0.2.1\u0000@127.0.0.1:)" + port + R"("})");
    MapEnv run_env = env();
    const ResolvedApiUrl url = resolve_api_url(std::nullopt, run_env);
    ASSERT_EQ(url.url, std::string("http://192.0.2.1\0@127.0.0.1:", 28) + port);
    ApiClient client = build_api_client(url.url, "k1", run_env);
    // The user info is masked in the message, which also keeps the NUL out of the printed text.
    EXPECT_EQ(chain_of([&] { client.get_json("/memories", {}, 5); }),
              "connecting to http://***@127.0.0.1:" + port + ": the address holds a NUL byte: not connected");
    EXPECT_TRUE(m_server.requests().empty());
}

// A 417 to a large body on a connection the server keeps open is told in the server's words, as every
// refusal is.
TEST_F(LiveRequestsTest, ARefusedExpectationIsToldInTheServersWords) {
    m_server.on("POST", "/threads",
                FakeReply::json(417, {{"detail", "expectations are not taken here"}}).kept_alive());
    MapEnv run_env = env();
    ApiClient client = build_api_client(m_server.base_url(), "", run_env);
    // Two MiB is large enough for libcurl to ask first with "Expect: 100-continue" instead of
    // sending the body straight away, which is what gives the server an expectation to refuse.
    const Json body{{"content", std::string(std::size_t{2} << 20, 'a')}};
    EXPECT_EQ(chain_of([&] { client.post_json("/threads", body, 60); }),
              "/threads returned 417: expectations are not taken here");
    // One request only: the 417 is final and does not lead to a second try without the
    // expectation.
    EXPECT_EQ(m_server.requests().size(), 1u);
}

// Out of descriptors, a request says what ran out rather than that the server could not be reached:
// before any request and on a run whose earlier connection was closed alike.
TEST_F(LiveRequestsTest, OutOfDescriptorsARequestSaysWhatRanOut) {
    MapEnv run_env = env();
    // A literal address needs no lookup, while a name goes through the resolver first. Both ways
    // must end in the same message.
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        for (const bool earlier : {false, true}) {
            const std::string base = "http://" + host + ":" + std::to_string(m_server.port());
            if (earlier) {
                m_server.on("GET", "/health", FakeReply::json(200, {{"status", "ok"}}));
            }
            // Filled in the first callable and used in the second, so it has to outlive both; the
            // optional allows building it late, while descriptors can still be opened.
            std::optional<ApiClient> client;
            EXPECT_EQ(test::error_without_descriptors(
                          [&] {
                              // A request failed first, while descriptors remain: a sanitizer checks the
                              // type of a caught error through a pipe the first time it meets it, and
                              // could not open one later.
                              chain_of([&] {
                                  build_api_client("http://127.0.0.1:" + std::to_string(dead_port()), "", run_env)
                                      .get_json("/health", {}, 5);
                              });
                              client.emplace(build_api_client(base, "", run_env));
                              // The earlier request leaves the client with a used connection
                              // behind it, so the failing request starts from a different
                              // transport state than on a new client.
                              if (earlier) {
                                  client->get_json("/health", {}, 5);
                              }
                          },
                          [&] { client->get_json("/health", {}, 5); }),
                      "connecting to " + base + ": Too many open files")
                << host << " " << earlier;
        }
    }
}

// Success is the proof here: the proxy port refuses connections, so a request sent through it
// could not return "ok". Both letter cases of the variables are set, since either may be read.
TEST_F(LiveRequestsTest, DeadProxiesAreBypassedForLoopback) {
    const std::string dead_proxy = "http://127.0.0.1:" + std::to_string(dead_port());
    MapEnv run_env = env(
        {{"HTTP_PROXY", dead_proxy}, {"http_proxy", dead_proxy}, {"ALL_PROXY", dead_proxy}, {"all_proxy", dead_proxy}});
    m_server.on("GET", "/health", FakeReply::json(200, {{"status", "ok"}}));
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        ApiClient client = build_api_client("http://" + host + ":" + std::to_string(m_server.port()), "", run_env);
        EXPECT_EQ(client.get_json("/health", {}, 5)["status"], "ok") << host;
    }
}

// However a loopback host is spelled, a keyed request to it goes straight to this machine, as the
// transport reads the host: the proxy, which would reach its own loopback with the key, sees none.
TEST_F(LiveRequestsTest, EverySpellingOfALoopbackHostBypassesTheProxy) {
    // A working server in place of a dead port: a request that leaks to the proxy is recorded and
    // can be counted, instead of merely failing.
    FakeServer proxy;
    MapEnv run_env = env({{"HTTP_PROXY", proxy.base_url()}, {"ALL_PROXY", proxy.base_url()}});
    m_server.on("GET", "/health", FakeReply::json(200, {{"status", "ok"}}));
    const std::vector<std::string> hosts = {"local%68ost", "LOCAL%48OST", "%31%32%37.0.0.1", "evil%2elocalhost",
                                            "127.1",       "0x7f.0.0.1",  "2130706433"};
    for (const std::string& host : hosts) {
        ApiClient client = build_api_client("http://" + host + ":" + std::to_string(m_server.port()), "k1", run_env);
        // The decision is checked by itself as well as through its effect, so a failure tells a
        // misjudged host from a failed request.
        EXPECT_FALSE(client.use_proxy()) << host;
        EXPECT_EQ(client.get_json("/health", {}, 5)["status"], "ok") << host;
    }
    // A name outside ASCII goes nowhere, the proxy included: the transport maps none to a name to look up.
    const std::string wide =
        "http://\uff4c\uff4f\uff43\uff41\uff4c\uff48\uff4f\uff53\uff54:" + std::to_string(m_server.port());
    // The escapes spell "localhost" in fullwidth letters, which a name mapping could fold into the
    // plain ASCII word. The request has to fail before a lookup instead.
    ApiClient wide_client = build_api_client(wide, "k1", run_env);
    EXPECT_EQ(chain_of([&] { wide_client.get_json("/health", {}, 5); }),
              "connecting to " + wide + ": URL using bad/illegal format or missing URL");
    EXPECT_TRUE(proxy.requests().empty());
    const auto requests = m_server.requests();
    // One request for each spelling and none more, so the fullwidth name did not reach this server
    // either. ASSERT stops here because the loop below relies on the list being complete.
    ASSERT_EQ(requests.size(), hosts.size());
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("Authorization"), "Bearer k1");
    }
}

TEST_F(LiveRequestsTest, RemoteServersGoThroughTheProxyUnlessNoProxyNamesThem) {
    // A plain HTTP request through a proxy carries the whole URL as its target. The fake server
    // plays the proxy, so its route is scripted under the absolute address.
    m_server.on("GET", "http://tolv-remote.invalid/health", FakeReply::json(200, {{"via", "proxy"}}));
    MapEnv run_env = env({{"HTTP_PROXY", m_server.base_url()}});
    ApiClient client = build_api_client("http://tolv-remote.invalid", "", run_env);
    EXPECT_EQ(client.get_json("/health", {}, 5)["via"], "proxy");
    EXPECT_EQ(m_server.only_request().target, "http://tolv-remote.invalid/health");

    // The same proxy, but the host is now exempt. Names under .invalid are reserved never to
    // resolve, so the direct attempt fails in the lookup without reaching a real machine.
    MapEnv direct_env = env({{"HTTP_PROXY", m_server.base_url()}, {"NO_PROXY", "tolv-remote.invalid"}});
    ApiClient direct = build_api_client("http://tolv-remote.invalid", "", direct_env);
    EXPECT_EQ(
        chain_of([&] { direct.get_json("/health", {}, 5); }).rfind("connecting to http://tolv-remote.invalid: ", 0),
        0u);
    EXPECT_EQ(m_server.requests().size(), 1u) << "the proxy saw no second request";
}

TEST_F(LiveRequestsTest, PathsAreSentAsGivenAndRedirectsAreNotFollowed) {
    MapEnv run_env = env();
    ApiClient client = build_api_client(m_server.base_url(), "", run_env);
    // Each route answers with its own number, so the replies below show which path arrived. Had
    // the dot segments been folded, "/a/../b/./c" would have been asked for as "/b/c", for which
    // nothing is scripted.
    m_server.on("GET", "/spaces/%2E%2E", FakeReply::json(200, {{"ok", 1}}));
    m_server.on("GET", "/a/../b/./c", FakeReply::json(200, {{"ok", 2}}));
    m_server.on("GET", "/old", FakeReply::empty(302).with_header("Location", "/new"));
    m_server.on("GET", "/new", FakeReply::json(200, {{"ok", 3}}));
    m_server.allow_unused_replies();  // the redirect target must never be asked for
    EXPECT_EQ(client.get_json("/spaces/%2E%2E", {}, 5)["ok"], 1);
    EXPECT_EQ(client.get_json("/a/../b/./c", {}, 5)["ok"], 2);
    // A redirect is an error like other statuses outside 2xx; with no body to quote, the message
    // ends after the number.
    EXPECT_EQ(chain_of([&] { client.get_json("/old", {}, 5); }), "/old returned 302");
    EXPECT_EQ(m_server.requests_to("GET", "/new").size(), 0u);
}

TEST_F(LiveRequestsTest, GzipRepliesAreDecoded) {
    MapEnv run_env = env();
    ApiClient client = build_api_client(m_server.base_url(), "", run_env);
    // The length is given because the data holds NUL bytes, the first of which would otherwise end
    // the string.
    const std::string zipped(
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\x56\xaa\xca\x2c\x28\x48\x4d\x51\xb2\x2a\x29\x2a\x4d\xad\x05\x00"
        "\x84\x28\xbc\x08\x0f\x00\x00\x00",
        35);
    m_server.on("GET", "/zipped",
                FakeReply::text(200, zipped, "application/json").with_header("Content-Encoding", "gzip"));
    EXPECT_EQ(client.get_json("/zipped", {}, 5), Json({{"zipped", true}}));
}

TEST_F(LiveRequestsTest, MultipartFormReachesTheServer) {
    MapEnv run_env = env();
    ApiClient client = build_api_client(m_server.base_url(), "k", run_env);
    m_server.on("POST", "/threads/parse-bulk-upload", FakeReply::json(200, {{"threads", 2}}));
    // The 14 bytes are the 13 written ones and the literal's own terminating NUL. The payload thus
    // has a NUL inside and at its end, and a byte that is not valid UTF-8, so text handling on the
    // way would damage it.
    const std::string bytes("PK\x03\x04\x00\xFF binary", 14);
    const Json reply = client.post_multipart("/threads/parse-bulk-upload",
                                             {"file", "bulk-import.bin", "application/octet-stream", bytes},
                                             {{"source", "claude"}, {"note", "a b"}}, 120);
    EXPECT_EQ(reply["threads"], 2);
    const auto request = m_server.only_request();
    EXPECT_EQ(request.header("Content-Type").value_or("").rfind("multipart/form-data; boundary=", 0), 0u);
    EXPECT_EQ(request.header("X-TOLV-API-Key"), "k");
    // The file comes first and the fields follow in the order they were given; the index checks
    // below depend on that.
    ASSERT_EQ(request.parts.size(), 3u);
    EXPECT_EQ(request.parts[0].name, "file");
    EXPECT_EQ(request.parts[0].file_name, "bulk-import.bin");
    EXPECT_EQ(request.parts[0].content_type, "application/octet-stream");
    EXPECT_EQ(request.parts[0].data, bytes);
    EXPECT_EQ(request.parts[1].name, "source");
    EXPECT_EQ(request.parts[1].data, "claude");
    // A plain field carries no file name, which is how a server tells it from an uploaded file.
    EXPECT_EQ(request.parts[1].file_name, std::nullopt);
    EXPECT_EQ(request.parts[2].name, "note");
    EXPECT_EQ(request.parts[2].data, "a b");
}

// A file part read while it is sent: the bytes arrive whole although the source hands out a few
// at a time, and a source that fails or ends early fails the request with its own error.
TEST_F(LiveRequestsTest, MultipartPartsCanBeReadWhileSent) {
    MapEnv run_env = env();
    ApiClient client = build_api_client(m_server.base_url(), "", run_env);
    m_server.on("POST", "/upload", FakeReply::json(200, {{"ok", true}}));
    std::string bytes(300000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The pattern repeats every 251 bytes, and the source's steps of 1000 are no multiple of
        // that, so a piece sent twice, left out or put in the wrong place changes the bytes
        // compared at the end.
        bytes[i] = static_cast<char>(i * 7 % 251);
    }
    // Held through a shared pointer so that copies of the callable move one common position. Once
    // the request is done it stands at the end, so this source serves a single upload.
    auto offset = std::make_shared<std::size_t>(0);
    MultipartFile file{"file", "export.json", "application/octet-stream", ""};
    file.source = http::PartSource{bytes.size(), [&bytes, offset](char* buffer, std::size_t capacity) {
                                       // The smallest of the room offered, 1000 bytes and what is
                                       // left, so the 300000 bytes take at least 300 calls. At the
                                       // end the rest is 0, and so is the return value.
                                       const std::size_t taken = std::min({capacity, std::size_t{1000},
                                                                           bytes.size() - *offset});
                                       std::copy_n(bytes.data() + *offset, taken, buffer);
                                       *offset += taken;
                                       return taken;
                                   }};
    EXPECT_EQ(client.post_multipart("/upload", file, {}, 30), Json({{"ok", true}}));
    const auto request = m_server.only_request();
    ASSERT_EQ(request.parts.size(), 1u);
    EXPECT_EQ(request.parts[0].file_name, "export.json");
    EXPECT_EQ(request.parts[0].data.size(), bytes.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print both 300000-byte strings.
    EXPECT_TRUE(request.parts[0].data == bytes);

    MultipartFile failing{"file", "x.bin", "application/octet-stream", ""};
    // Ten bytes are announced, but the first read throws. The error has to come out with its own
    // text alone, without a "connecting to" in front.
    failing.source = http::PartSource{10, [](char*, std::size_t) -> std::size_t { throw Error("Input/output error"); }};
    EXPECT_EQ(chain_of([&] { client.post_multipart("/upload", failing, {}, 30); }), "Input/output error");
    MultipartFile short_source{"file", "x.bin", "application/octet-stream", ""};
    // Returning 0 means the end of the data. With 10 bytes announced and none delivered, the
    // message must report all 10 as lacking.
    short_source.source = http::PartSource{10, [](char*, std::size_t) -> std::size_t { return 0; }};
    EXPECT_NE(chain_of([&] { client.post_multipart("/upload", short_source, {}, 30); })
                  .find("ended 10 bytes before its announced size"),
              std::string::npos);
}

TEST_F(LiveRequestsTest, StreamedRepliesArriveInPieces) {
    MapEnv run_env = env();
    ApiClient client = build_api_client(m_server.base_url(), "", run_env);
    FakeReply events = FakeReply::events(
        {{{"type", "delta"}, {"text", "Hel"}}, {{"type", "delta"}, {"text", "lo"}}, {{"type", "done"}}});
    // The pause between chunks gives the client time to hand over one before the next arrives;
    // without it they could all come in a single read.
    events.chunk_delay = std::chrono::milliseconds(20);
    m_server.on("POST", "/agent/feed/input/stream", events);
    std::vector<std::string> pieces;
    client.post_json_stream("/agent/feed/input/stream", Json{{"input", "hi"}}, 30, [&](std::string_view piece) {
        pieces.emplace_back(piece);
        return true;
    });
    std::string joined;
    for (const auto& piece : pieces) {
        joined += piece;
    }
    EXPECT_EQ(joined,
              "data: {\"type\":\"delta\",\"text\":\"Hel\"}\n\ndata: {\"type\":\"delta\",\"text\":\"lo\"}\n\n"
              "data: {\"type\":\"done\"}\n\n");
    // Two at least, not exactly three: where the network cuts or merges the data is not fixed, so
    // only the joined text is compared in full.
    EXPECT_GE(pieces.size(), 2u) << "delivered as it came, not at the end";
    EXPECT_EQ(m_server.only_request().json(), Json({{"input", "hi"}}));

    // The reader may stop early without an error.
    std::size_t calls = 0;
    // The callback's false asks for no more data. The call returns normally after that one piece,
    // and the two requests use the same scripted reply.
    client.post_json_stream("/agent/feed/input/stream", Json::object(), 30, [&](std::string_view) {
        ++calls;
        return false;
    });
    EXPECT_EQ(calls, 1u);

    m_server.on("POST", "/agent/ontology-builder/chat", FakeReply::json(409, {{"detail", "no draft"}}));
    EXPECT_EQ(chain_of([&] {
                  client.post_json_stream("/agent/ontology-builder/chat", Json::object(), 30,
                                          [](std::string_view) { return true; });
              }),
              "/agent/ontology-builder/chat returned 409: no draft");
}

TEST_F(LiveRequestsTest, TimeoutBoundsTheWholeExchange) {
    MapEnv run_env = env();
    ApiClient client = build_api_client(m_server.base_url(), "", run_env);
    // The limit of one second passes during the three-second wait for the head, so no status is
    // known yet and the failure is told as one of connecting.
    FakeReply slow_head = FakeReply::json(200, Json::object());
    slow_head.delay = std::chrono::milliseconds(3000);
    m_server.on("GET", "/slow-head", slow_head);
    const std::string head_error = chain_of([&] { client.get_json("/slow-head", {}, 1); });
    EXPECT_EQ(head_error.rfind("connecting to " + m_server.base_url() + ": ", 0), 0u) << head_error;

    FakeReply slow_body;
    // Here the head arrives in time, but the pause of 1.5 seconds between the two chunks crosses
    // the limit, so the failure belongs to the body and names the path.
    slow_body.chunks = {"{\"a\":", "1}"};
    slow_body.chunk_delay = std::chrono::milliseconds(1500);
    m_server.on("GET", "/slow-body", slow_body);
    const std::string body_error = chain_of([&] { client.get_json("/slow-body", {}, 1); });
    EXPECT_EQ(body_error.rfind("reading response body from /slow-body: ", 0), 0u) << body_error;
}

TEST_F(LiveRequestsTest, HeaderValuesWithLineBreaksAreRefusedBeforeSending) {
    MapEnv run_env = env();
    // Sent as it is, the line break in the key would end the Authorization header and begin a
    // second one. The error names the header without repeating its value, which is a secret.
    ApiClient client = build_api_client(m_server.base_url(), "k\r\nX-Evil: 1", run_env);
    const std::string error = chain_of([&] { client.get_json("/x", {}, 5); });
    EXPECT_EQ(error, "connecting to " + m_server.base_url() + ": invalid value for header Authorization");
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(LiveRequestsTest, UnscriptedRequestsGetARecognisable404) {
    MapEnv run_env = env();
    ApiClient client = build_api_client(m_server.base_url(), "", run_env);
    m_server.on("GET", "/scripted", FakeReply::json(200, Json::object()));
    // "/scripted" is never asked for in this test. The allowance does not alter the answer of
    // all_replies_used, which is still expected to be false below.
    m_server.allow_unused_replies();
    EXPECT_EQ(chain_of([&] {
                  client.get_json("/nope", {{"a", "1"}}, 5);
              }),
              "/nope returned 404: fake server: nothing scripted for GET /nope");
    EXPECT_FALSE(m_server.no_unmatched_requests());
    EXPECT_FALSE(m_server.all_replies_used());
    // An unmatched request is recorded too, so a test can look at what was really asked; the
    // message above gives the path without the query.
    EXPECT_EQ(m_server.requests().at(0).raw_query, "a=1");
}

}  // namespace
}  // namespace tolv
