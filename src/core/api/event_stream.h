// Streamed replies as server-sent events: the reader of the event stream, and the request that
// hands each event's JSON frame to the caller as it arrives.
//
// The reader of a server-sent event stream, fed with the reply body piece by piece as it arrives.
// Lines end with LF, CR or CRLF (also when a CRLF is split between two pieces); "data" fields are
// joined with "\n"; comments (":") and every other field are ignored; an empty line ends an event.
// An event still open when the stream ends is dropped, as a stream cut short must not pass for a
// whole event.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

class ApiClient;
class JsonDocument;

namespace http {

// An event's data may not grow past this; a larger one is refused rather than held in memory.
inline constexpr std::size_t kMaxEventBytes = std::size_t{64} << 20;

class SseReader {
public:
    // The data texts of the events that `bytes` complete, in order. Throws `Error` when a line or an
    // event grows past `kMaxEventBytes`.
    std::vector<std::string> feed(std::string_view bytes);
    // The end of the stream: what is left of an unfinished event is dropped.
    void finish();

private:
    void take_line(std::vector<std::string>& events);

    std::string m_line;
    std::string m_data;          // each data value followed by "\n"; empty: no data field yet
    bool m_after_cr = false;     // the last byte was a CR: a LF right after it ends no second line
    std::size_t m_bom_seen = 0;  // bytes of a leading byte order mark consumed so far
    bool m_started = false;      // past the place where a byte order mark may stand
};

}  // namespace http

// POSTs `body` with `ApiClient::post_json_stream` and reads the reply as an event stream: the data of
// each event is checked as one JSON value, held as it came (json_document.h) and handed to `on_frame`
// in arrival order; events whose data is blank (keep-alives) are skipped. What is built of an event is
// held to the client's reply budget, counted on the event's data: past it the event is refused as a
// whole reply is ("reading response body from {path}: too large to hold in memory (...)"). A failure
// while the body is read gets the context `reading_context`, data that is not JSON the context
// `frame_context`; a failure to send, a refused status and what `on_frame` throws pass unchanged.
void post_json_events(const ApiClient& client, std::string_view path, const Json& body, unsigned timeout_seconds,
                      std::string_view reading_context, std::string_view frame_context,
                      const std::function<void(JsonDocument& frame)>& on_frame);

}  // namespace tolv
