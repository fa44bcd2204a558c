/*
 * Replays queued outcomes first in, first out: `reply` and `fail` append, and both send methods
 * take the front one through `next`. Queue before sending, since an empty queue throws
 * std::logic_error, not a TransportError.
 */
#include "fake_server/recorded_transport.h"

#include <stdexcept>

namespace tolv::test {

void RecordedTransport::reply(int status, std::string body, http::HeaderList headers) {
    http::HttpReply queued;
    queued.status = status;
    queued.body = std::move(body);
    queued.headers = std::move(headers);
    reply(std::move(queued));
}

void RecordedTransport::reply(http::HttpReply reply) {
    m_queue.push_back({std::move(reply), ""});
}

void RecordedTransport::fail(std::string message) {
    m_queue.push_back({std::nullopt, std::move(message)});
}

// Records the request before anything can throw, so failed calls show in `requests()` too. A
// returned entry always holds a reply, which callers dereference unchecked.
RecordedTransport::Queued RecordedTransport::next(const http::HttpRequest& request) {
    m_requests.push_back(request);
    if (m_queue.empty()) {
        throw std::logic_error("RecordedTransport: no reply queued for " + request.method + " " + request.url);
    }
    Queued queued = std::move(m_queue.front());
    m_queue.pop_front();
    if (!queued.reply) {
        throw http::TransportError(queued.failure);
    }
    return queued;
}

http::HttpReply RecordedTransport::send(const http::HttpRequest& request) {
    return *next(request).reply;
}

http::HttpReply RecordedTransport::send_streamed(const http::HttpRequest& request,
                                                 const http::StreamCallbacks& callbacks) {
    http::HttpReply reply = *next(request).reply;
    http::HttpReply head = reply;
    head.body.clear();
    // Without an accepting `on_head`, the body stays in the returned reply.
    if (!callbacks.on_head || !callbacks.on_head(head)) {
        return reply;
    }
    // At piece size 4, ten bytes arrive as 4, 4 and 2; the size must exceed 0 for `pos` to
    // advance.
    for (std::size_t pos = 0; pos < reply.body.size(); pos += stream_piece_size) {
        if (!callbacks.on_body(std::string_view(reply.body).substr(pos, stream_piece_size))) {
            break;
        }
    }
    head.body_error = reply.body_error;
    return head;
}

}  // namespace tolv::test
