// The reader of streamed replies (server-sent events, for `ask` and `ontology draft`): the body fed in
// pieces cut where the first byte says must give the events it gives fed whole. The same body is then
// the reply of a streamed request (`post_json_events`), handed over in those pieces: the events that
// are not blank must reach the caller in order, each held as the value its data reads as, until the
// first that is not JSON, which ends the request under the frame's context. The first byte's high bits
// change the reply and the caller:
//   bit 4  the server refuses the request (503): nothing reaches the caller
//   bit 5  the connection breaks off after the body: the transport's reason under the caller's context
//   bit 6  the client's reply budget leaves nothing to build beside the data (three times one byte):
//          what the caller builds of a frame may be refused, as a reply too large would be
//   bit 7  the caller fails on the second frame: its own error passes unchanged
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/api/api_client.h"
#include "core/api/api_error.h"
#include "core/api/event_stream.h"
#include "core/env.h"
#include "core/error.h"
#include "core/json/bounded_json.h"
#include "core/json/json_document.h"
#include "core/output/unicode_text.h"

namespace {

// The events, or none when the reader refused the body.
std::optional<std::vector<std::string>> read_events(std::string_view body, std::size_t piece) {
    tolv::http::SseReader reader;
    std::vector<std::string> events;
    try {
        while (!body.empty()) {
            const std::size_t take = piece == 0 ? body.size() : std::min(piece, body.size());
            for (auto& event : reader.feed(body.substr(0, take))) events.push_back(std::move(event));
            body.remove_prefix(take);
        }
        reader.finish();
    } catch (const tolv::Error&) {
        return std::nullopt;
    }
    return events;
}

constexpr std::string_view kPath = "/stream";
constexpr std::string_view kBudgetContext = "reading response body from /stream";
constexpr std::string_view kReadingContext = "reading the stream";
constexpr std::string_view kFrameContext = "reading a frame";
constexpr std::string_view kOwnFailure = "the caller's own failure";

// Answers the one streamed request with the body in pieces of `piece` bytes.
class StreamTransport final : public tolv::http::HttpTransport {
public:
    StreamTransport(std::string_view body, std::size_t piece, int status, bool breaks)
        : m_body(body), m_piece(piece), m_status(status), m_breaks(breaks) {}

    tolv::http::HttpReply send(const tolv::http::HttpRequest&) override { std::abort(); }

    tolv::http::HttpReply send_streamed(const tolv::http::HttpRequest&,
                                        const tolv::http::StreamCallbacks& callbacks) override {
        tolv::http::HttpReply reply;
        reply.status = m_status;
        reply.headers = {{"Content-Type", "text/event-stream"}};
        if (!callbacks.on_head(reply)) {
            reply.body = std::string(m_body);
            return reply;
        }
        for (std::string_view rest = m_body; !rest.empty();) {
            const std::size_t take = std::min(m_piece, rest.size());
            if (!callbacks.on_body(rest.substr(0, take))) break;
            rest.remove_prefix(take);
        }
        if (m_breaks) reply.body_error = "connection reset";
        return reply;
    }

private:
    std::string_view m_body;
    std::size_t m_piece;
    int m_status;
    bool m_breaks;
};

std::string pretty(const tolv::Json& value) {
    std::ostringstream out;
    tolv::write_pretty_json(out, value);
    return out.str();
}

void stream_frames(std::string_view body, std::uint8_t first, const std::vector<std::string>& events) {
    const std::size_t piece = 1 + first % 16;
    const bool refused = (first & 0x10) != 0;
    const bool breaks = (first & 0x20) != 0;
    const bool tight = (first & 0x40) != 0;
    const bool fails = (first & 0x80) != 0;
    static const tolv::MapEnv env;
    tolv::ApiClient client("http://127.0.0.1:9", "tvk_fuzz", std::nullopt, false,
                           std::make_shared<StreamTransport>(body, piece, refused ? 503 : 200, breaks), env);
    if (tight) client.set_reply_budget(tolv::JsonBudget{0, 1});

    std::vector<std::string> frames;
    std::optional<tolv::Error> failure;
    bool refused_status = false;
    try {
        tolv::post_json_events(client, kPath, tolv::Json::object(), 10, kReadingContext, kFrameContext,
                               [&](tolv::JsonDocument& frame) {
                                   if (fails && frames.size() == 1) throw tolv::Error(std::string(kOwnFailure));
                                   tolv::Json value = frame.root().to_json();
                                   frames.push_back(pretty(value));
                                   tolv::release_json(value);
                               });
    } catch (const tolv::ApiError& error) {
        refused_status = error.is_status(503) && error.endpoint() == kPath;
        failure = error;
    } catch (const tolv::Error& error) {
        failure = error;
    }
    if (refused != refused_status) std::abort();
    if (refused) {
        if (!frames.empty()) std::abort();
        return;
    }
    // What the events give, in order, up to the first that ends the request.
    std::size_t next = 0;
    for (const std::string& data : events) {
        if (tolv::is_blank(data)) continue;
        const std::vector<std::string> messages = failure ? failure->messages() : std::vector<std::string>{};
        // Only a budget that leaves nothing to build refuses a frame (or data that is not JSON, should
        // the budget run out before the reader meets the fault).
        const bool over_budget =
            tight && failure && messages.size() == 2 && messages.front() == kBudgetContext &&
            messages.back() == "too large to hold in memory (more than 3 times its 1 bytes plus 0 bytes)";
        const std::optional<tolv::Json> value = tolv::try_parse_outside_json(data);
        if (!value) {
            if (frames.size() != next || !failure || (messages.front() != kFrameContext && !over_budget)) std::abort();
            return;
        }
        if (fails && next == 1) {
            if (frames.size() != 1 || messages != std::vector<std::string>{std::string(kOwnFailure)}) std::abort();
            return;
        }
        if (next == frames.size()) {
            if (!over_budget) std::abort();
            return;
        }
        if (frames[next] != pretty(*value)) std::abort();
        ++next;
    }
    if (next != frames.size()) std::abort();
    if (breaks != failure.has_value()) std::abort();
    if (breaks && failure->messages() != std::vector<std::string>{std::string(kReadingContext), "connection reset"})
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto whole = read_events(body, 0);
    if (whole != read_events(body, 1 + data[0] % 16)) std::abort();
    // No body here comes near the reader's bound.
    if (!whole) std::abort();
    stream_frames(body, data[0], *whole);
    return 0;
}
