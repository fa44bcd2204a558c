// The request methods of `ApiClient`: build, send, map the reply.
#include <cstring>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/api/request_body.h"
#include "core/json/json_document.h"
#include "core/context_messages.h"
#include "core/http/body_text.h"
#include "core/http/mime_type.h"
#include "core/http/url_parts.h"
#include "core/json/json_string_lists.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// A redirect status that gets this far counts as a refusal: 302 is handled like 404.
bool is_success(int status) {
    return status >= 200 && status <= 299;
}

// Holds the whole serialized body in memory, unlike `try_post_pieces`, which does not come through
// here and so adds the same Content-Type itself.
void set_json_body(http::HttpRequest& request, const Json& body) {
    request.body = compact_json_text(body);
    request.headers.emplace_back("Content-Type", "application/json");
}

// Visible ASCII and tabs only; anything else drops the header.
std::optional<std::string> usable_content_disposition(const http::HttpReply& reply) {
    auto value = reply.header("Content-Disposition");
    if (!value) {
        return std::nullopt;
    }
    for (char c : *value) {
        // Plain `char` may be signed. As unsigned, a UTF-8 lead byte such as 0xC3 compares as 195,
        // above 126, and the whole value is given up, not just that byte.
        const auto byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 32 || byte > 126)) {
            return std::nullopt;
        }
    }
    return value;
}

// The `Status` error of a refused reply whose body may not have arrived (then read as empty).
ApiError refused(const http::HttpReply& reply, std::string_view endpoint) {
    // `text` may be a view into `decoded` or into the reply's body, so both must live until the
    // error is built.
    std::string decoded;
    const std::string_view text =
        reply.body_error ? std::string_view() : http::body_text_view(reply.body, reply.header("Content-Type"), decoded);
    // No `ReplyHolds` is passed, so the default `Data` applies and up to 200 characters of the
    // body can end up in the message. A reply that may carry a key must not come this way.
    return status_error_from_body(std::string(endpoint), static_cast<std::uint16_t>(reply.status), text);
}

// Hands the bytes of a body out as the transport asks for them, making each piece only when the one
// before is spent: `next` appends the next piece and says whether more follow.
class PieceBodyWriter {
public:
    explicit PieceBodyWriter(std::function<bool(std::string&)> next) : m_next(std::move(next)) {}

    // Fills the buffer across piece borders and returns less than `capacity` only at the end of
    // the body, then 0. With pieces "abc" and "de" and a capacity of 4, the first call gives
    // "abcd", the second "e", the third nothing.
    std::size_t read(char* buffer, std::size_t capacity) {
        std::size_t filled = 0;
        while (filled < capacity) {
            // The end is tested only once the pending piece is spent. Testing `m_done` first would
            // drop the last piece, which arrives together with the answer that no more follow.
            if (m_pending_at == m_pending.size()) {
                if (m_done) {
                    break;
                }
                // `m_next` appends, so the spent piece has to go first or its bytes would be sent
                // again.
                m_pending.clear();
                m_pending_at = 0;
                // The piece may be empty; going round the loop again then asks for another or
                // stops.
                m_done = !m_next(m_pending);
                continue;
            }
            // At least 1 here, as both the buffer and the piece have room left, so the loop always
            // moves on.
            const std::size_t n = std::min(capacity - filled, m_pending.size() - m_pending_at);
            std::memcpy(buffer + filled, m_pending.data() + m_pending_at, n);
            filled += n;
            m_pending_at += n;
        }
        return filled;
    }

private:
    std::function<bool(std::string&)> m_next;
    std::string m_pending;
    // Bytes of `m_pending` before this position have been handed out.
    std::size_t m_pending_at = 0;
    bool m_done = false;
};

}  // namespace

// Sends `body` with `text` as the value of `text_key` without building the full request in memory.
// The text is escaped twice, once to count its bytes and once to send them, and both passes must
// give the same length. `text` is only viewed, so the caller keeps it alive until the call
// returns.
Json ApiClient::post_json_with_text(std::string_view path, const Json& body, std::string_view text_key,
                                    std::string_view text, unsigned timeout_seconds, ReplyRead read) const {
    struct State {
        std::pair<std::string, std::string> sides;
        std::string_view text;
        std::string repaired;  // the text with ill-formed UTF-8 replaced, when it had any
        std::size_t stage = 0;  // 0 before, 1 the text, 2 after
        std::size_t offset = 0;
    };
    // Shared, as a `std::function` may be copied and its copies must go on from the same stage and
    // offset. It also keeps `repaired` at a fixed address for the view into it.
    auto state = std::make_shared<State>();
    // The two sides have to bring the quotes around the text, since the pieces below add none.
    state->sides = split_body_around(body, text_key, '"', '"');
    state->text = text;
    // Done before measuring, so that the size counts the replaced text and not the original bytes.
    if (!is_valid_utf8(text)) {
        state->repaired = http::decode_utf8_lossy(text);
        state->text = state->repaired;
    }
    std::uint64_t size = state->sides.first.size() + state->sides.second.size();
    escape_json_text(state->text, [&](std::string_view piece) { size += piece.size(); });
    return try_post_pieces(path, size, [state](std::string& out) {
        if (state->stage == 0) {
            out += state->sides.first;
            state->stage = 1;
            return true;
        }
        if (state->stage == 1) {
            // The text in slices of 64 KiB, each escaped as it is needed.
            const std::string_view slice = state->text.substr(state->offset, 64 * 1024);
            state->offset += slice.size();
            escape_json_text(slice, [&](std::string_view piece) { out.append(piece); });
            // An empty text passes here at once, after one empty piece, which the writer skips.
            if (state->offset >= state->text.size()) {
                state->stage = 2;
            }
            return true;
        }
        // Returns false along with the last bytes; the writer still hands them out.
        out += state->sides.second;
        return false;
    }, timeout_seconds, read).take();
}

// Sends `body` with an array of `count` elements under `array_key`, each written only when its
// turn comes. For the same index `measure_item` must give exactly the number of bytes `write_item`
// appends, without the comma, which is added here.
ApiResult ApiClient::try_post_json_with_items(std::string_view path, const Json& body, std::string_view array_key,
                                              std::size_t count, const ItemMeasure& measure_item,
                                              ItemWriter write_item, unsigned timeout_seconds, ReplyRead read) const {
    struct State {
        std::pair<std::string, std::string> sides;
        std::size_t count = 0;
        ItemWriter write_item;
        std::size_t next = 0;
        bool started = false;
    };
    auto state = std::make_shared<State>();
    state->sides = split_body_around(body, array_key, '[', ']');
    state->count = count;
    state->write_item = std::move(write_item);
    // Each element is measured, not written, to be counted: its text is never held beside the others.
    std::uint64_t size = state->sides.first.size() + state->sides.second.size();
    for (std::size_t index = 0; index < count; ++index) {
        size += measure_item(index);
    }
    // One comma between neighbours. The test for 0 is needed because `count` is unsigned and 0 - 1
    // would wrap to a huge size. Sides of 20 and 2 bytes with three elements of 10 make 22 + 30 +
    // 2 = 54.
    size += count == 0 ? 0 : count - 1;
    return try_post_pieces(path, size, [state](std::string& out) {
        if (!state->started) {
            state->started = true;
            out += state->sides.first;
            return true;
        }
        if (state->next < state->count) {
            if (state->next > 0) {
                out += ',';
            }
            // The index moves on with the call, so the elements are written once each, in order.
            state->write_item(state->next++, out);
            return true;
        }
        out += state->sides.second;
        return false;
    }, timeout_seconds, read);
}

// Common end of the two methods above. `size` is given to the transport ahead of the bytes, so it
// has to match what `next` produces in total. The pieces can be drawn only once; nothing here goes
// back to the start.
ApiResult ApiClient::try_post_pieces(std::string_view path, std::uint64_t size, std::function<bool(std::string&)> next,
                                     unsigned timeout_seconds, ReplyRead read) const {
    // Held by a shared pointer so that copies of the reading callback continue one position in the
    // body.
    auto writer = std::make_shared<PieceBodyWriter>(std::move(next));
    auto request = new_request("POST", m_base_url + std::string(path), timeout_seconds);
    request.body_source = http::PartSource{size, [writer](char* buffer, std::size_t capacity) {
                                               return writer->read(buffer, capacity);
                                           }};
    request.headers.emplace_back("Content-Type", "application/json");
    apply_standard_headers(request, *this);
    try {
        // The transport is called directly, so its failure is caught below and comes back as a
        // result the caller can inspect.
        return read_checked_body(m_transport->send(request), path, read);
    } catch (const http::TransportError& failure) {
        // The base URL is passed as it is, because `ApiError::transport` masks the user info in
        // it.
        return ApiResult(ApiError::transport(std::string(path), m_base_url, failure.what(), failure.request_left()));
    }
}

Json ApiClient::get_json(std::string_view path, const QueryPairs& query, unsigned timeout_seconds,
                         ReplyRead read) const {
    auto request = new_request("GET", http::append_query(m_base_url + std::string(path), query), timeout_seconds);
    apply_standard_headers(request, *this);
    return read_checked_body(send(request), path, read).take();
}

// Builds only what `selection` names. The reply is read as `Any`, since the caller has no
// parameter to demand an object.
Json ApiClient::get_json_selected(std::string_view path, const QueryPairs& query, unsigned timeout_seconds,
                                  const JsonSelection& selection) const {
    auto request = new_request("GET", http::append_query(m_base_url + std::string(path), query), timeout_seconds);
    apply_standard_headers(request, *this);
    return read_checked_body(send(request), path, ReplyRead::Any, &selection).take();
}

// Takes the same steps as `get_json`, but the reply goes through `read_checked_document` and comes
// back as a `JsonDocument`.
JsonDocument ApiClient::get_document(std::string_view path, const QueryPairs& query, unsigned timeout_seconds,
                                     ReplyRead read) const {
    auto request = new_request("GET", http::append_query(m_base_url + std::string(path), query), timeout_seconds);
    apply_standard_headers(request, *this);
    return read_checked_document(send(request), path, read).take();
}

DocumentResult ApiClient::try_get_document(std::string_view path, const QueryPairs& query, unsigned timeout_seconds,
                                           ReplyRead read) const {
    auto request = new_request("GET", http::append_query(m_base_url + std::string(path), query), timeout_seconds);
    apply_standard_headers(request, *this);
    try {
        return read_checked_document(m_transport->send(request), path, read);
    } catch (const http::TransportError& failure) {
        // Names `path` and not the URL, which keeps the query pairs out of the message.
        return DocumentResult(
            ApiError::transport(std::string(path), m_base_url, failure.what(), failure.request_left()));
    }
}

ApiResult ApiClient::try_get_json(std::string_view path, const QueryPairs& query, unsigned timeout_seconds,
                                  ReplyRead read) const {
    auto request = new_request("GET", http::append_query(m_base_url + std::string(path), query), timeout_seconds);
    apply_standard_headers(request, *this);
    try {
        return read_checked_body(m_transport->send(request), path, read);
    } catch (const http::TransportError& failure) {
        return ApiResult(ApiError::transport(std::string(path), m_base_url, failure.what(), failure.request_left()));
    }
}

Json ApiClient::post_json(std::string_view path, const Json& body, unsigned timeout_seconds, ReplyRead read) const {
    // `Data` is fixed here; a caller whose reply may hold a key has to use `try_post_json` and
    // pass `Secret`.
    return try_post_json(path, body, timeout_seconds, ReplyHolds::Data, read).take();
}

ApiResult ApiClient::try_post_json(std::string_view path, const Json& body, unsigned timeout_seconds,
                                   ReplyHolds holds, ReplyRead read) const {
    auto request = new_request("POST", m_base_url + std::string(path), timeout_seconds);
    set_json_body(request, body);
    apply_standard_headers(request, *this);
    try {
        // `holds` goes along to the reading of the reply, as that is where a refusal or a parse
        // failure would quote the body.
        return read_checked_body(m_transport->send(request), path, read, nullptr, holds);
    } catch (const http::TransportError& failure) {
        return ApiResult(ApiError::transport(std::string(path), m_base_url, failure.what(), failure.request_left()));
    }
}

Json ApiClient::put_json(std::string_view path, const Json& body, unsigned timeout_seconds, ReplyRead read) const {
    auto request = new_request("PUT", m_base_url + std::string(path), timeout_seconds);
    set_json_body(request, body);
    apply_standard_headers(request, *this);
    return read_checked_body(send(request), path, read).take();
}

Json ApiClient::patch_json(std::string_view path, const Json& body, unsigned timeout_seconds, ReplyRead read) const {
    auto request = new_request("PATCH", m_base_url + std::string(path), timeout_seconds);
    set_json_body(request, body);
    apply_standard_headers(request, *this);
    return read_checked_body(send(request), path, read).take();
}

Json ApiClient::delete_json(std::string_view path, const QueryPairs& query, unsigned timeout_seconds) const {
    auto request = new_request("DELETE", http::append_query(m_base_url + std::string(path), query), timeout_seconds);
    apply_standard_headers(request, *this);
    // `Any`, so a delete answered by a 204 succeeds and gives JSON null.
    return read_checked_body(send(request), path, ReplyRead::Any).take();
}

BytesReply ApiClient::get_bytes(std::string_view path, const QueryPairs& query, unsigned timeout_seconds) const {
    auto request = new_request("GET", http::append_query(m_base_url + std::string(path), query), timeout_seconds);
    apply_standard_headers(request, *this);
    http::HttpReply reply = send(request);
    // Taken before the body is moved out of `reply`; an unusable header leaves it empty and does
    // not fail the download.
    auto content_disposition = usable_content_disposition(reply);
    // The status is judged before the body error, so a refusal whose body broke off is still
    // reported with its status.
    if (!is_success(reply.status)) {
        throw refused(reply, path);
    }
    if (reply.body_error) {
        throw Error(*reply.body_error).context("reading response bytes");
    }
    return {std::move(reply.body), std::move(content_disposition)};
}

Json ApiClient::post_multipart(std::string_view path, const MultipartFile& file, const QueryPairs& text_fields,
                               unsigned timeout_seconds, ReplyRead read) const {
    // Checked before the request is built, so a malformed type fails without anything being sent.
    with_context([] { return std::string("setting multipart MIME type"); },
                 [&] { http::check_mime_type(file.mime_type); });
    auto request = new_request("POST", m_base_url + std::string(path), timeout_seconds);
    // The file comes first, then the text fields in the order given.
    request.parts.push_back({file.part_name, file.bytes, file.file_name, file.mime_type, file.source});
    for (const auto& [name, value] : text_fields) {
        // The three empty values are file name, MIME type and source, which a plain text field
        // does not have.
        request.parts.push_back({name, value, std::nullopt, std::nullopt, std::nullopt});
    }
    apply_standard_headers(request, *this);
    return read_checked_body(send(request), path, read).take();
}

// Passes the reply's body to `on_chunk` as it arrives. An error can come after some chunks were
// handled, so the handler's work is not to be taken as complete until this returns.
void ApiClient::post_json_stream(std::string_view path, const Json& body, unsigned timeout_seconds,
                                 const BodyChunkHandler& on_chunk) const {
    auto request = new_request("POST", m_base_url + std::string(path), timeout_seconds);
    set_json_body(request, body);
    apply_standard_headers(request, *this);
    http::StreamCallbacks callbacks;
    // Tells the transport whether the status is a success. The body of a refusal belongs in
    // `reply`, where `refused` reads it, and not in the caller's handler.
    callbacks.on_head = [](const http::HttpReply& head) { return is_success(head.status); };
    callbacks.on_body = on_chunk;
    http::HttpReply reply;
    try {
        reply = m_transport->send_streamed(request, callbacks);
    } catch (const http::TransportError& failure) {
        // A plain `Error` and not an `ApiError`, so the base URL has to be masked here by hand.
        throw Error(failure.what()).context(context::connecting_to(http::mask_url_user_info(m_base_url)));
    }
    if (!is_success(reply.status)) {
        throw refused(reply, path);
    }
    // Reached only for a 2xx whose body broke off; without this test a shortened stream would look
    // finished.
    if (reply.body_error) {
        throw Error(*reply.body_error).context("reading response body from " + std::string(path));
    }
}

}  // namespace tolv
