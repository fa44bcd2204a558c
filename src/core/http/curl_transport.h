// The real HTTP transport: libcurl (loaded on first use), HTTP/1.1, TLS verified against the system's
// certificates, gzip accepted, redirects not followed, dot segments kept, http and https only.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "core/http/http_transport.h"
#include "core/http/proxy_settings.h"

namespace tolv::http {

// The most bytes of a reply body that are collected, counted after gzip is inflated. A larger body (a
// compression bomb, an endless stream) is abandoned as soon as it passes the cap: the reply then comes
// back with `body_error` saying so and an empty body.
inline constexpr std::size_t kMaxReplyBodyBytes = std::size_t{256} * 1024 * 1024;

class CurlTransport final : public HttpTransport {
public:
    // `proxies` apply to requests that allow a proxy; the process environment is not consulted.
    // `max_body_bytes` caps every body collected into a reply (not the pieces handed to a stream's
    // `on_body`, which keeps no more than it chooses).
    explicit CurlTransport(ProxySettings proxies, std::size_t max_body_bytes = kMaxReplyBodyBytes);
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    HttpReply send(const HttpRequest& request) override;
    HttpReply send_streamed(const HttpRequest& request, const StreamCallbacks& callbacks) override;

private:
    HttpReply perform(const HttpRequest& request, const StreamCallbacks* callbacks);
    void* take_handle();
    void give_back(void* handle);

    ProxySettings m_proxies;
    std::size_t m_max_body_bytes;
    std::mutex m_mutex;
    // Finished handles keep their open connections, so the requests of a run reuse them.
    std::vector<void*> m_idle;
};

// Refuses a header whose name is not a token or whose value holds a control character other than tab
// (a line break in a value would smuggle in further headers). Throws `TransportError` naming the
// header, never showing the value.
void check_header(const std::string& name, const std::string& value);

}  // namespace tolv::http
