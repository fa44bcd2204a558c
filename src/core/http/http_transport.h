// The HTTP exchange under the API client, behind a small interface so that unit tests can answer
// requests from memory. The real transport (curl_transport.h) loads libcurl on its first request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolv::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The body of a part read while the request is sent, so that a large file is never held in memory:
// `read` fills up to `capacity` bytes and returns how many (0 at the end) or throws. Exactly `size`
// bytes are sent; a source that ends early fails the request.
struct PartSource {
    std::uint64_t size = 0;
    std::function<std::size_t(char* buffer, std::size_t capacity)> read;
};

// One part of a multipart/form-data body: a file part has a file name and a MIME type, a text part
// neither. Its bytes are `data`, or what `source` reads when it is set.
struct MultipartPart {
    std::string name;
    std::string data;
    std::optional<std::string> file_name;
    std::optional<std::string> mime_type;
    std::optional<PartSource> source;
};

struct HttpRequest {
    std::string method;                // "GET", "POST", "PUT", "PATCH", "DELETE"
    std::string url;                   // sent as it is: no dot segments removed, no redirect followed
    HeaderList headers;                // in order
    std::optional<std::string> body;   // raw body bytes; its Content-Type is among the headers
    // The body read while the request is sent instead, when set (a long body is then never held whole).
    std::optional<PartSource> body_source;
    std::vector<MultipartPart> parts;  // a multipart/form-data body when not empty (boundary chosen by the transport)
    unsigned timeout_seconds = 0;      // bounds the whole exchange, from connecting to the last body byte
    // When not 0, bounds the whole exchange in place of `timeout_seconds`, and the connection alone
    // (name resolution included) as well: for checks that must never hold up a run for long.
    unsigned timeout_milliseconds = 0;
    // false: no proxy at all, whatever the environment says. A request to this machine goes past the
    // proxies anyway: the transport judges its URL (`is_loopback_url`), whoever built it.
    bool use_proxy = true;
};

struct HttpReply {
    int status = 0;
    HeaderList headers;  // of the final reply head, in order
    std::string body;    // decoded from gzip when the server compressed it
    // Set when the head arrived but the body could not be read whole: why.
    std::optional<std::string> body_error;

    // The first header of that name (ASCII case ignored).
    std::optional<std::string> header(std::string_view name) const;
};

// No reply came: no connection, refused, name not resolved, TLS failure, timeout before the head, a
// URL or header value the transport refuses, or libcurl could not be loaded.
class TransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // `request_left`: the request had gone out on a connection before the failure (a time-out waiting
    // for the answer, a connection that ended under it), so the server may have acted on it.
    TransportError(const std::string& what, bool request_left)
        : std::runtime_error(what), m_request_left(request_left) {}
    bool request_left() const { return m_request_left; }

private:
    bool m_request_left = false;
};

struct StreamCallbacks {
    // Called once the final reply head arrived; true to receive the body through `on_body`, false to
    // have it collected into the returned reply's body.
    std::function<bool(const HttpReply& head)> on_head;
    // One piece of the body; false stops reading (the exchange then ends without an error).
    std::function<bool(std::string_view piece)> on_body;
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Sends the request and reads the whole reply; throws `TransportError` when no reply came.
    virtual HttpReply send(const HttpRequest& request) = 0;
    // The same, handing the body over in pieces as it arrives when `on_head` asks for it.
    virtual HttpReply send_streamed(const HttpRequest& request, const StreamCallbacks& callbacks) = 0;
};

}  // namespace tolv::http
