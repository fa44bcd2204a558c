// The request methods of `ApiClient`: build, send, map the reply.
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/context_messages.h"
#include "core/http/body_text.h"
#include "core/http/mime_type.h"
#include "core/http/url_parts.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

bool is_success(int status) {
    return status >= 200 && status <= 299;
}

std::string compact(const Json& body) {
    return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void set_json_body(http::HttpRequest& request, const Json& body) {
    request.body = compact(body);
    request.headers.emplace_back("Content-Type", "application/json");
}

// Visible ASCII and tabs only; anything else drops the header.
std::optional<std::string> usable_content_disposition(const http::HttpReply& reply) {
    auto value = reply.header("Content-Disposition");
    if (!value) {
        return std::nullopt;
    }
    for (char c : *value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 32 || byte > 126)) {
            return std::nullopt;
        }
    }
    return value;
}

// The `Status` error of a refused reply whose body may not have arrived (then read as empty).
ApiError refused(const http::HttpReply& reply, std::string_view endpoint) {
    std::string decoded;
    const std::string_view text =
        reply.body_error ? std::string_view() : http::body_text_view(reply.body, reply.header("Content-Type"), decoded);
    return status_error_from_body(std::string(endpoint), static_cast<std::uint16_t>(reply.status), text);
}

// The JSON escape of `text` as the compact writer makes it, without the quotes: the quote, the
// backslash and the controls escaped, everything else (UTF-8 included) as it is.
template <class Sink>
void escape_json_text(std::string_view text, Sink&& sink) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\') {
            continue;
        }
        sink(text.substr(run, i - run));
        run = i + 1;
        switch (byte) {
            case '"': sink("\\\""); break;
            case '\\': sink("\\\\"); break;
            case '\b': sink("\\b"); break;
            case '\f': sink("\\f"); break;
            case '\n': sink("\\n"); break;
            case '\r': sink("\\r"); break;
            case '\t': sink("\\t"); break;
            default: {
                const char escape[6] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
                sink(std::string_view(escape, 6));
            }
        }
    }
    sink(text.substr(run));
}

// Writes "{prefix}" "{escaped text}" "{suffix}" piece by piece as the transport asks for bytes.
struct TextBodyWriter {
    std::string prefix;
    std::string_view text;
    std::string repaired;  // the text with ill-formed UTF-8 replaced, when it had any
    std::string suffix;
    std::size_t stage = 0;     // 0 prefix, 1 text, 2 suffix, 3 done
    std::size_t offset = 0;    // into the prefix, the text or the suffix
    std::string pending;       // escaped bytes not yet handed out
    std::size_t pending_at = 0;

    std::size_t read(char* buffer, std::size_t capacity) {
        std::size_t filled = 0;
        while (filled < capacity && (stage < 3 || pending_at < pending.size())) {
            if (pending_at < pending.size()) {
                const std::size_t n = std::min(capacity - filled, pending.size() - pending_at);
                std::memcpy(buffer + filled, pending.data() + pending_at, n);
                filled += n;
                pending_at += n;
                continue;
            }
            pending.clear();
            pending_at = 0;
            if (stage == 0 || stage == 2) {
                const std::string& piece = stage == 0 ? prefix : suffix;
                pending = piece;
                ++stage;
                continue;
            }
            // The text in slices of 64 KiB, each escaped as it is needed.
            const std::string_view slice = text.substr(offset, 64 * 1024);
            offset += slice.size();
            escape_json_text(slice, [&](std::string_view piece) { pending.append(piece); });
            if (offset >= text.size()) {
                ++stage;
            }
        }
        return filled;
    }
};

}  // namespace

Json ApiClient::post_json_with_text(std::string_view path, const Json& body, std::string_view text_key,
                                    std::string_view text, unsigned timeout_seconds) const {
    // The compact text of an object is its members' texts in order between braces: the body is
    // written around the one member that streams.
    auto writer = std::make_shared<TextBodyWriter>();
    writer->text = text;
    if (!is_valid_utf8(text)) {
        writer->repaired = http::decode_utf8_lossy(text);
        writer->text = writer->repaired;
    }
    std::string* side = &writer->prefix;
    *side += '{';
    bool first = true;
    for (const auto& [key, value] : body.items()) {
        if (!first) {
            *side += ',';
        }
        first = false;
        *side += compact(Json(key));
        *side += ':';
        if (key == text_key) {
            *side += '"';
            side = &writer->suffix;
            *side += '"';
        } else {
            *side += compact(value);
        }
    }
    *side += '}';
    if (side != &writer->suffix) {
        throw Error("the request body has no member " + std::string(text_key));
    }
    std::uint64_t size = writer->prefix.size() + writer->suffix.size();
    escape_json_text(writer->text, [&](std::string_view piece) { size += piece.size(); });

    auto request = new_request("POST", m_base_url + std::string(path), timeout_seconds);
    request.body_source = http::PartSource{size, [writer](char* buffer, std::size_t capacity) {
                                               return writer->read(buffer, capacity);
                                           }};
    request.headers.emplace_back("Content-Type", "application/json");
    apply_standard_headers(request, *this);
    try {
        return read_checked_body(m_transport->send(request), path).take();
    } catch (const http::TransportError& failure) {
        throw ApiError::transport(std::string(path), m_base_url, failure.what());
    }
}

Json ApiClient::get_json(std::string_view path, const QueryPairs& query, unsigned timeout_seconds) const {
    auto request = new_request("GET", http::append_query(m_base_url + std::string(path), query), timeout_seconds);
    apply_standard_headers(request, *this);
    return read_checked_body(send(request), path).take();
}

Json ApiClient::get_json_selected(std::string_view path, const QueryPairs& query, unsigned timeout_seconds,
                                  const JsonSelection& selection) const {
    auto request = new_request("GET", http::append_query(m_base_url + std::string(path), query), timeout_seconds);
    apply_standard_headers(request, *this);
    return read_checked_body(send(request), path, &selection).take();
}

ApiResult ApiClient::try_get_json(std::string_view path, const QueryPairs& query, unsigned timeout_seconds) const {
    auto request = new_request("GET", http::append_query(m_base_url + std::string(path), query), timeout_seconds);
    apply_standard_headers(request, *this);
    try {
        return read_checked_body(m_transport->send(request), path);
    } catch (const http::TransportError& failure) {
        return ApiResult(ApiError::transport(std::string(path), m_base_url, failure.what()));
    }
}

Json ApiClient::post_json(std::string_view path, const Json& body, unsigned timeout_seconds) const {
    return try_post_json(path, body, timeout_seconds).take();
}

ApiResult ApiClient::try_post_json(std::string_view path, const Json& body, unsigned timeout_seconds) const {
    auto request = new_request("POST", m_base_url + std::string(path), timeout_seconds);
    set_json_body(request, body);
    apply_standard_headers(request, *this);
    try {
        return read_checked_body(m_transport->send(request), path);
    } catch (const http::TransportError& failure) {
        return ApiResult(ApiError::transport(std::string(path), m_base_url, failure.what()));
    }
}

Json ApiClient::put_json(std::string_view path, const Json& body, unsigned timeout_seconds) const {
    auto request = new_request("PUT", m_base_url + std::string(path), timeout_seconds);
    set_json_body(request, body);
    apply_standard_headers(request, *this);
    return read_checked_body(send(request), path).take();
}

Json ApiClient::patch_json(std::string_view path, const Json& body, unsigned timeout_seconds) const {
    auto request = new_request("PATCH", m_base_url + std::string(path), timeout_seconds);
    set_json_body(request, body);
    apply_standard_headers(request, *this);
    return read_checked_body(send(request), path).take();
}

Json ApiClient::delete_json(std::string_view path, const QueryPairs& query, unsigned timeout_seconds) const {
    auto request = new_request("DELETE", http::append_query(m_base_url + std::string(path), query), timeout_seconds);
    apply_standard_headers(request, *this);
    return read_checked_body(send(request), path).take();
}

BytesReply ApiClient::get_bytes(std::string_view path, const QueryPairs& query, unsigned timeout_seconds) const {
    auto request = new_request("GET", http::append_query(m_base_url + std::string(path), query), timeout_seconds);
    apply_standard_headers(request, *this);
    http::HttpReply reply = send(request);
    auto content_disposition = usable_content_disposition(reply);
    if (!is_success(reply.status)) {
        throw refused(reply, path);
    }
    if (reply.body_error) {
        throw Error(*reply.body_error).context("reading response bytes");
    }
    return {std::move(reply.body), std::move(content_disposition)};
}

Json ApiClient::post_multipart(std::string_view path, const MultipartFile& file, const QueryPairs& text_fields,
                               unsigned timeout_seconds) const {
    with_context([] { return std::string("setting multipart MIME type"); },
                 [&] { http::check_mime_type(file.mime_type); });
    auto request = new_request("POST", m_base_url + std::string(path), timeout_seconds);
    request.parts.push_back({file.part_name, file.bytes, file.file_name, file.mime_type, file.source});
    for (const auto& [name, value] : text_fields) {
        request.parts.push_back({name, value, std::nullopt, std::nullopt, std::nullopt});
    }
    apply_standard_headers(request, *this);
    return read_checked_body(send(request), path).take();
}

void ApiClient::post_json_stream(std::string_view path, const Json& body, unsigned timeout_seconds,
                                 const BodyChunkHandler& on_chunk) const {
    auto request = new_request("POST", m_base_url + std::string(path), timeout_seconds);
    set_json_body(request, body);
    apply_standard_headers(request, *this);
    http::StreamCallbacks callbacks;
    callbacks.on_head = [](const http::HttpReply& head) { return is_success(head.status); };
    callbacks.on_body = on_chunk;
    http::HttpReply reply;
    try {
        reply = m_transport->send_streamed(request, callbacks);
    } catch (const http::TransportError& failure) {
        throw Error(failure.what()).context(context::connecting_to(http::mask_url_user_info(m_base_url)));
    }
    if (!is_success(reply.status)) {
        throw refused(reply, path);
    }
    if (reply.body_error) {
        throw Error(*reply.body_error).context("reading response body from " + std::string(path));
    }
}

}  // namespace tolv
