// An in-memory HTTP transport for unit tests of the API client: answers requests with queued replies and
// keeps every request it was handed.
//
//     auto transport = std::make_shared<RecordedTransport>();
//     transport->reply(200, R"({"ok":true})");
//     ApiClient client = build_api_client("http://127.0.0.1:14242", "", env, transport);
//     client.get_json("/x", {}, 5);
//     EXPECT_EQ(transport->requests().at(0).url, "http://127.0.0.1:14242/x");
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "core/http/http_transport.h"

namespace tolv::test {

class RecordedTransport final : public http::HttpTransport {
public:
    // Queues the next reply.
    void reply(int status, std::string body, http::HeaderList headers = {});
    void reply(http::HttpReply reply);
    // Queues a failure with no reply (connection refused and the like).
    void fail(std::string message);

    const std::vector<http::HttpRequest>& requests() const { return m_requests; }
    std::size_t pending() const { return m_queue.size(); }

    http::HttpReply send(const http::HttpRequest& request) override;
    // Streams a 2xx body in pieces of `stream_piece_size` bytes when the caller asks for it.
    http::HttpReply send_streamed(const http::HttpRequest& request, const http::StreamCallbacks& callbacks) override;

    std::size_t stream_piece_size = 4;

private:
    struct Queued {
        std::optional<http::HttpReply> reply;
        std::string failure;
    };
    Queued next(const http::HttpRequest& request);

    std::deque<Queued> m_queue;
    std::vector<http::HttpRequest> m_requests;
};

}  // namespace tolv::test
