// The real HTTP transport: libcurl (loaded on first use), HTTP/1.1, TLS verified against the system's
// certificates, gzip accepted, redirects not followed, dot segments kept, http and https only, a body
// sent at once (no "Expect: 100-continue"), a host judged to be this machine (`is_loopback_url`)
// reached directly and only at a loopback address, a URL holding a NUL byte refused ("the address holds
// a NUL byte: not connected").
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/http/http_transport.h"
#include "core/http/proxy_settings.h"

namespace tolv::http {

// The most bytes of a reply body that are collected, counted after gzip is inflated. A larger body (a
// compression bomb, an endless stream) is abandoned as soon as it passes the cap: the reply then comes
// back with `body_error` saying so and an empty body.
inline constexpr std::size_t kMaxReplyBodyBytes = std::size_t{256} * 1024 * 1024;

// How long a kept-alive connection may have lain idle and still take the next request. Common servers
// close a connection idle for a second or a few, and a request that goes out just as that close is on
// its way is lost unanswered; one idle longer than this is ended and a new connection opened instead.
// The server's idle time is the longer by a round trip (see `may_reuse_connection`).
inline constexpr std::chrono::milliseconds kMaxConnectionIdle{500};

// Whether a kept connection idle for `idle` on this side may take the next request. The server has
// been idle the longer by a round trip when that request reaches it: its reply's way here before, the
// request's way there after. So the connection's measured `round_trip` counts against `max_idle` too.
bool may_reuse_connection(std::chrono::nanoseconds idle, std::chrono::microseconds round_trip,
                          std::chrono::milliseconds max_idle);

// What becomes of the bytes of a collected body that ends before all of it came (the reply's
// `body_error` set).
enum class ShortBody {
    // Kept, in room of their own size: a copy as large as what came.
    Kept,
    // Let go at once, the reply's body empty: for callers that read nothing of such a body, where the
    // copy would only double what the reply holds as it ends.
    LetGo,
};

class CurlTransport final : public HttpTransport {
public:
    // `proxies` apply to requests that allow a proxy and go elsewhere than this machine
    // (`proxy_allowed`); the process environment is not consulted.
    // `max_body_bytes` caps every body collected into a reply (not the pieces handed to a stream's
    // `on_body`, which keeps no more than it chooses).
    // `max_idle` bounds how long a connection may have been idle, its round trip added, and still be
    // reused.
    explicit CurlTransport(ProxySettings proxies, std::size_t max_body_bytes = kMaxReplyBodyBytes,
                           std::chrono::milliseconds max_idle = kMaxConnectionIdle,
                           ShortBody short_body = ShortBody::Kept);
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    HttpReply send(const HttpRequest& request) override;
    HttpReply send_streamed(const HttpRequest& request, const StreamCallbacks& callbacks) override;

    // Answers for name lookups given in place of the resolver's, each "host:port:address[,address...]"
    // (libcurl's form): for tests of where a request to a name is connected.
    void answer_lookups(std::vector<std::string> entries) { m_answered_lookups = std::move(entries); }

private:
    // The socket of a connection a handle keeps open, and when a request last finished on it.
    struct KeptSocket {
        int fd = -1;
        std::uint64_t inode = 0;  // tells the socket from a later one given the same descriptor
        // On the clock that goes on while the machine sleeps: the server's idle time runs on.
        std::chrono::nanoseconds last_used{0};
    };
    struct PooledHandle {
        void* handle = nullptr;
        std::vector<KeptSocket> sockets;
    };

    HttpReply perform(const HttpRequest& request, const StreamCallbacks* callbacks);
    PooledHandle take_handle();
    void give_back(PooledHandle pooled);
    // Ends the connections of `pooled` idle past the bound (their round trip counted) or with bytes
    // waiting on them that nothing asked for, before its next request.
    void end_idle_connections(PooledHandle& pooled) const;
    // Notes that a request just finished on the connection `pooled` last used, if it stays open.
    static void note_connection_used(PooledHandle& pooled);

    ProxySettings m_proxies;
    std::size_t m_max_body_bytes;
    std::chrono::milliseconds m_max_idle;
    ShortBody m_short_body;
    std::vector<std::string> m_answered_lookups;
    std::mutex m_mutex;
    // Finished handles keep their open connections, so the requests of a run reuse them.
    std::vector<PooledHandle> m_idle;
};

// Refuses a header whose name is not a token or whose value holds a control character other than tab
// (a line break in a value would smuggle in further headers). Throws `TransportError` naming the
// header, never showing the value.
void check_header(const std::string& name, const std::string& value);

}  // namespace tolv::http
