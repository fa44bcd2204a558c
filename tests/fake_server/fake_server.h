// A scripted memory server for tests: a small HTTP/1.1 server on a free loopback port, in a background
// thread of the test process. Tests script replies per method and raw path, run the code under test
// against `base_url()`, then look at the recorded requests.
//
//     FakeServer server;
//     server.on("GET", "/spaces", FakeReply::json(200, {{"spaces", Json::array()}}));
//     server.on("POST", "/memories", FakeReply::json(201, {{"id", "m1"}}));
//     ... run the code with base URL server.base_url() ...
//     EXPECT_EQ(server.requests().at(0).query_value("q"), "a b");
//
// At destruction every scripted reply must have been used (see `allow_unused_replies`).
//
// Replies to one method and path are served in the order they were scripted; the last one keeps
// answering further calls. Over the socket a request that asks for "100 Continue" gets it, unless the
// reply scripted next for it is a 417: that refuses the expectation at once, the body never read (the
// request is recorded without it). A request nothing was scripted for gets 404 with the body
// {"detail":"fake server: nothing scripted for GET /path"} and is recorded like any other.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/output/json_output.h"

namespace tolv::http {
class HttpTransport;
}

namespace tolv::test {

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

struct FakeReply {
    int status = 200;
    std::string body;
    // Content-Type defaults to application/json when a body is sent without one; a scripted
    // Content-Length is sent as it stands instead of the body's size.
    HeaderPairs headers;
    // When not empty, the body is sent in these pieces with chunked transfer encoding, one write each
    // (`body` is then ignored): for streamed replies.
    std::vector<std::string> chunks;
    std::chrono::milliseconds delay{0};        // before the reply head
    std::chrono::milliseconds chunk_delay{0};  // before each piece
    // The pieces are sent over and over, never ending the body, until the client hangs up or the
    // server stops (over the socket only).
    bool endless = false;
    // The body breaks off after the pieces: over the socket the connection closes without the last
    // chunk; in process the transport reports the body as unreadable.
    bool cut_off = false;
    // Called before each piece is sent, with its index (on the server's thread over the socket): a
    // test can hold the stream there, for instance until the client has shown what came so far.
    std::function<void(std::size_t index)> before_chunk;
    // Over the socket, the connection stays open for the client's next request, as servers keep
    // connections alive; otherwise the reply closes it.
    bool keep_alive = false;
    // Over the socket, on a connection kept open: bytes sent after the reply once `before_unasked`
    // returns, answering nothing the client asked (a stray answer of a broken server or proxy).
    std::string unasked;
    std::function<void()> before_unasked;
    // The request is read whole and recorded, then its connection ends without a reply: closed, or
    // reset. In process the transport fails as libcurl does then.
    enum class HangUp { No, Close, Reset };
    HangUp hang_up = HangUp::No;

    static FakeReply json(int status, const Json& body);
    static FakeReply text(int status, std::string body, std::string content_type = "text/plain; charset=utf-8");
    static FakeReply empty(int status);
    // Server-sent events: each frame is written as "data: <compact JSON>\n\n", one piece per frame.
    static FakeReply events(const std::vector<Json>& frames);
    // `body` compressed with gzip, sent with Content-Encoding: gzip (over the socket, where the client
    // inflates it). Runs of a repeated byte compress about 160 to 1, so a large run makes a small
    // compression bomb.
    static FakeReply gzip(int status, std::string_view body, std::string content_type = "application/json");
    // `count` copies of `byte` compressed with gzip, made without holding them (about 160 to 1): a
    // compression bomb of any size.
    static FakeReply gzip_run(int status, char byte, std::size_t count,
                              std::string content_type = "application/json");

    // No reply: the connection ends as `how` says once the request has been read.
    static FakeReply hung_up(HangUp how);

    // A copy with one more header.
    FakeReply with_header(std::string name, std::string value) const;
    // A copy that leaves the connection open.
    FakeReply kept_alive() const;
};

struct RecordedPart {
    std::string name;
    std::optional<std::string> file_name;
    std::optional<std::string> content_type;
    std::string data;
};

struct RecordedRequest {
    std::string method;
    std::string target;               // the raw request target
    std::string path;                 // the raw target before "?", nothing decoded
    std::string raw_query;            // after "?", as sent
    HeaderPairs query;                // form-decoded pairs in order
    HeaderPairs headers;              // in order, names as sent
    std::string body;                 // de-chunked
    std::vector<RecordedPart> parts;  // of a multipart/form-data body
    bool matched = false;             // false when nothing was scripted for it

    // The first header of that name (ASCII case ignored).
    std::optional<std::string> header(std::string_view name) const;
    // The first query value of that name.
    std::optional<std::string> query_value(std::string_view name) const;
    // The body parsed as JSON (throws when it is not JSON).
    Json json() const;
};

class FakeServer {
public:
    FakeServer();  // listening on 127.0.0.1 at a port the system chose
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    int port() const { return m_port; }
    std::string base_url() const;  // "http://127.0.0.1:<port>"

    // The same scripts and records without a socket: a transport that in-process runs hand to the
    // client. It records what the client asked for (its own headers only, none a library adds); a
    // multipart body is recorded as its parts. Delays are not waited for.
    std::shared_ptr<http::HttpTransport> transport();

    // Leaves scripted replies that no request used out of the check at destruction (for tests that
    // script a reply to show it is never asked for).
    void allow_unused_replies() { m_allow_unused = true; }

    // Over the socket, a connection kept open and then idle for longer than `idle` is closed, as
    // servers close idle connections; the close is taken to cross the client's next request on its
    // way, the moment a client cannot see it coming: that request is read, left unrecorded and
    // unanswered, and the connection ends (the client sees it end before any answer).
    void close_idle_after(std::chrono::milliseconds idle);
    // From now on connections are refused; those open stay as they are.
    void refuse_new_connections();
    // Over the socket, from now on every request carrying "Expect: 100-continue" is answered at once
    // with a 417 and an HTML page, its body never read and no scripted reply taken, as a box in front
    // of a server that does not take the expectation answers; it is recorded (without its body) as
    // unmatched.
    void refuse_expectations();
    // The error of a request to `endpoint` that met a refused connection, as a regular expression (the
    // time libcurl tells varies): the request, then libcurl's words for the refusal.
    std::string refused_request_pattern(std::string_view endpoint) const;

    // Appends a reply to the sequence of `method` `path` (the raw path, before "?").
    FakeServer& on(std::string method, std::string path, FakeReply reply);
    // Answers every `method` `path` request with what `responder` makes of it, for a server that keeps
    // state between requests. It runs under the server's lock, so it must not call the server; such a
    // path takes no scripted replies.
    FakeServer& on_each(std::string method, std::string path,
                        std::function<FakeReply(const RecordedRequest&)> responder);

    // Every request so far, in arrival order.
    std::vector<RecordedRequest> requests() const;
    // The connections accepted so far (over the socket).
    int connections() const;
    // How many replies' `unasked` bytes have been sent so far.
    int unasked_sent() const;
    // The requests to one method and path.
    std::vector<RecordedRequest> requests_to(std::string_view method, std::string_view path) const;
    // The only request so far; fails the test (and returns an empty record) when there were others.
    RecordedRequest only_request() const;

    // Success when every scripted reply was served at least once; else names the unused ones.
    ::testing::AssertionResult all_replies_used() const;
    // Success when every request met a script; else names the others.
    ::testing::AssertionResult no_unmatched_requests() const;

private:
    friend class FakeServerTransport;

    struct Route {
        std::vector<FakeReply> replies;
        std::size_t served = 0;
        std::function<FakeReply(const RecordedRequest&)> responder;
    };

    void accept_loop();
    // How an exchange leaves its connection.
    enum class Ending { KeepOpen, Close, Reset };

    void serve_connection(int fd);
    // `idle_since`: when the connection's last exchange ended, for one kept open.
    Ending exchange(int fd, std::string& buffer,
                    std::optional<std::chrono::steady_clock::time_point> idle_since);
    std::optional<FakeReply> take_reply(const RecordedRequest& request);
    // Whether the reply scripted next for `request` is a 417, which refuses its "Expect: 100-continue".
    bool refuses_expectation(const RecordedRequest& request) const;
    bool wait_or_stop(std::chrono::milliseconds duration);

    int m_listen_fd = -1;
    int m_wake_pipe[2] = {-1, -1};
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_stop_signal;
    bool m_stopping = false;
    std::map<std::pair<std::string, std::string>, Route> m_routes;
    std::vector<std::pair<std::string, std::string>> m_route_order;
    std::vector<RecordedRequest> m_requests;
    std::vector<int> m_open_fds;
    int m_connections_accepted = 0;
    int m_unasked_sent = 0;
    std::optional<std::chrono::milliseconds> m_idle_close;
    bool m_refusing_expectations = false;
    bool m_refusing = false;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
    bool m_allow_unused = false;
};

// Form-decoding of one query component ("+" is a blank, "%XX" a byte).
std::string form_decode(std::string_view text);

// The reply of a server that pages a listing by the request's "offset" (0 when it has none) and gives
// at most `page_size` items a page, whatever the request's limit: `rest` with the items from the
// offset on as its member `member`.
FakeReply offset_page(const RecordedRequest& request, const std::vector<Json>& items, std::size_t page_size,
                      const std::string& member, Json rest);

}  // namespace tolv::test
