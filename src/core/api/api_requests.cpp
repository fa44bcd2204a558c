// The request methods of `ApiClient`: build, send, map the reply.
#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/context_messages.h"
#include "core/http/body_text.h"
#include "core/http/mime_type.h"
#include "core/http/url_parts.h"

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

}  // namespace

Json ApiClient::get_json(std::string_view path, const QueryPairs& query, unsigned timeout_seconds) const {
    auto request = new_request("GET", http::append_query(m_base_url + std::string(path), query), timeout_seconds);
    apply_standard_headers(request, *this);
    return read_checked_body(send(request), path).take();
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
