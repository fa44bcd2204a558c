/*
 * Builds the client for the memory server, sends its requests and turns each reply into a value or
 * an error. A reply passes first through take_body_text, which settles broken bodies, text
 * decoding and refused statuses. Then read_checked_body builds a JSON tree of the text, or
 * read_checked_document keeps the text inside a JsonDocument. These report the failures they
 * recognise in their result, while a failed connection is thrown by send. The build_api_client
 * overloads all end in the one that takes settings, which chooses the transport, the Space header
 * and the use of a proxy.
 */
#include "core/api/api_client.h"
#include "core/json/json_document.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "core/api/capability_cache.h"
#include "core/config/connection_settings.h"
#include "core/context_messages.h"
#include "core/file_system.h"
#include "core/http/body_text.h"
#include "core/http/curl_transport.h"
#include "core/http/proxy_settings.h"
#include "core/http/url_parts.h"
#include "core/json/bounded_json.h"
#include "core/output/unicode_text.h"
#include "core/api/space_protocol.h"

namespace tolv {
namespace {

// The refusal of a 2xx reply that holds no JSON object where `read` asks for one.
ApiError no_object_in(const http::HttpReply& reply, std::string_view endpoint, ReplyRead read, bool empty_body) {
    return ApiError::no_result(std::string(endpoint), static_cast<std::uint16_t>(reply.status), empty_body,
                               read == ReplyRead::Result);
}

}  // namespace

ApiClient::ApiClient(std::string base_url, std::string api_key, std::optional<std::string> space_header, bool use_proxy,
                     std::shared_ptr<http::HttpTransport> transport, std::shared_ptr<const RunSettings> settings)
    : m_base_url(std::move(base_url)),
      m_api_key(std::move(api_key)),
      m_space_header(std::move(space_header)),
      m_use_proxy(use_proxy),
      m_transport(std::move(transport)),
      m_settings(std::move(settings)),
      m_capabilities(std::make_unique<CapabilityCache>()) {}

ApiClient::ApiClient(std::string base_url, std::string api_key, std::optional<std::string> space_header, bool use_proxy,
                     std::shared_ptr<http::HttpTransport> transport, const Env& env)
    : ApiClient(std::move(base_url), std::move(api_key), std::move(space_header), use_proxy, std::move(transport),
                std::make_shared<const RunSettings>(env)) {}

// Defaulted here and not in the header, where CapabilityCache is only declared: the unique_ptr to
// it needs the complete type to destroy it.
ApiClient::ApiClient(ApiClient&&) noexcept = default;
ApiClient& ApiClient::operator=(ApiClient&&) noexcept = default;
ApiClient::~ApiClient() = default;

const Env& ApiClient::env() const {
    return m_settings->env();
}

// Headers are appended without looking for earlier ones, so a second call on the same request
// would send them twice.
void apply_standard_headers(http::HttpRequest& request, const ApiClient& client) {
    request.headers.emplace_back("X-Tolv-Client", "tolv-cli");
    request.headers.emplace_back("x-tolv-space-protocol", std::string(kSpaceProtocolVersion));
    if (client.space_header()) {
        request.headers.emplace_back("x-tolv-space-id-encoded", *client.space_header());
    }
    if (!client.api_key().empty()) {
        request.headers.emplace_back("Authorization", "Bearer " + client.api_key());
        request.headers.emplace_back("X-TOLV-API-Key", client.api_key());
    }
}

// Sets no headers and no body; the standard headers come from apply_standard_headers.
http::HttpRequest ApiClient::new_request(std::string_view method, std::string url, unsigned timeout_seconds) const {
    http::HttpRequest request;
    request.method = std::string(method);
    request.url = std::move(url);
    request.timeout_seconds = timeout_seconds;
    request.use_proxy = m_use_proxy;
    return request;
}

http::HttpReply ApiClient::send(const http::HttpRequest& request) const {
    try {
        return m_transport->send(request);
    } catch (const http::TransportError& failure) {
        // The base URL may carry a user name and password, so it is masked before it enters the
        // message. Exceptions other than TransportError pass through without this context.
        throw Error(failure.what()).context(context::connecting_to(http::mask_url_user_info(m_base_url)));
    }
}

std::optional<ApiError> ApiClient::take_body_text(http::HttpReply& reply, std::string_view endpoint, std::string& text,
                                                 JsonBudget& budget, ReplyHolds holds) const {
    // Checked before the status, so a refused reply whose body broke off is reported as a body
    // failure and its partial text is not interpreted.
    if (reply.body_error) {
        return ApiError::response_body(std::string(endpoint), *reply.body_error);
    }
    // The reply is held to a budget of the bytes that arrived, whatever their text grows to.
    budget = m_reply_budget;
    // Must be read before decoding, which rewrites the body in place: 100 bytes that decode to 150
    // still count as 100.
    budget.source_bytes = reply.body.size();
    try {
        http::decode_body_text(reply.body, reply.header("Content-Type"));
    } catch (const Error& error) {
        return ApiError::response_body(std::string(endpoint), error.root_cause());
    }
    // From here on the reply's body is moved out; callers use `text`, and of the reply only its
    // status.
    text = std::move(reply.body);
    if (reply.status < 200 || reply.status > 299) {
        return status_error_from_body(std::string(endpoint), static_cast<std::uint16_t>(reply.status), text, holds);
    }
    return std::nullopt;
}

// Runs in a fixed order: reply errors, blank body, parsing, then the shape. With `selection` only
// the selected reading is done, under the same budget.
ApiResult ApiClient::read_checked_body(http::HttpReply&& reply, std::string_view endpoint, ReplyRead read,
                                       const JsonSelection* selection, ReplyHolds holds) const {
    std::string text;
    JsonBudget budget;
    if (auto error = take_body_text(reply, endpoint, text, budget, holds)) {
        return ApiResult(std::move(*error));
    }
    const bool wants_object = read != ReplyRead::Any;
    // A blank body is not valid JSON, so it is settled before the parser: null for `Any`, a
    // refusal marked as empty for the other reads.
    if (trim_white_space(text).empty()) {
        return wants_object ? ApiResult(no_object_in(reply, endpoint, read, true)) : ApiResult(Json(nullptr));
    }
    Json value;
    try {
        value = selection != nullptr ? parse_outside_json_selected(text, *selection, &budget)
                                     : parse_outside_json(text, budget);
    } catch (const JsonBudgetError& error) {
        // Caught ahead of the general Error, so a reply too large for the budget is reported as a
        // body failure and not as invalid JSON.
        return ApiResult(ApiError::response_body(std::string(endpoint), error.root_cause()));
    } catch (const Error& error) {
        // The parser quotes what it read last: in a reply cut short inside a key, the key.
        std::string reason = holds == ReplyHolds::Secret ? json_refusal_quoting_nothing(text) : error.root_cause();
        return ApiResult(ApiError::invalid_json(std::string(endpoint), std::move(reason)));
    }
    // An array such as [1] passes with `Any` but is refused here when the caller needs an object.
    if (wants_object && !value.is_object()) {
        return ApiResult(no_object_in(reply, endpoint, read, false));
    }
    return ApiResult(std::move(value));
}

// Takes the same steps as read_checked_body, but its errors may quote the reply: it has no `holds`
// to pass on, so it does not suit replies that carry a secret.
DocumentResult ApiClient::read_checked_document(http::HttpReply&& reply, std::string_view endpoint,
                                                ReplyRead read) const {
    std::string text;
    JsonBudget budget;
    if (auto error = take_body_text(reply, endpoint, text, budget)) {
        return DocumentResult(std::move(*error));
    }
    const bool wants_object = read != ReplyRead::Any;
    if (trim_white_space(text).empty()) {
        if (wants_object) {
            return DocumentResult(no_object_in(reply, endpoint, read, true));
        }
        // Gives the document something to parse, so its root is JSON null, the same value
        // read_checked_body returns for a blank body.
        text = "null";
    }
    try {
        JsonDocument document(std::move(text), budget, "reading response body from " + std::string(endpoint));
        if (wants_object && !document.root().is_object()) {
            return DocumentResult(no_object_in(reply, endpoint, read, false));
        }
        return DocumentResult(std::move(document));
    } catch (const JsonBudgetError& error) {
        return DocumentResult(ApiError::response_body(std::string(endpoint), error.root_cause()));
    } catch (const Error& error) {
        return DocumentResult(ApiError::invalid_json(std::string(endpoint), error.root_cause()));
    }
}

MultipartFile streamed_file_part(const FileSystem& fs, const std::string& path, std::string part_name,
                                 std::string file_name, std::string mime_type) {
    std::shared_ptr<ReadStream> stream = fs.open(path);
    // The length announced is that of the file opened, whatever lies at the path since.
    const std::optional<FileInfo> opened = opened_file_info(*stream);
    // The path is asked only when the open stream cannot tell its own size.
    const std::uint64_t size = opened ? opened->size : fs.info_following(path).size;
    MultipartFile file;
    file.part_name = std::move(part_name);
    file.file_name = std::move(file_name);
    file.mime_type = std::move(mime_type);
    // The closure shares ownership of the stream, which keeps the file open after this function
    // returns. `sent` counts across calls, so the source serves one pass through the file.
    file.source = http::PartSource{size, [stream, size, sent = std::uint64_t{0}](char* buffer,
                                                                                  std::size_t capacity) mutable {
        const std::size_t taken = stream->read(buffer, capacity);
        sent += taken;
        // A read of 0 bytes means the end only if there was room to read into. With a size of 100
        // and 60 bytes sent, the error says 40 bytes short.
        if (taken == 0 && capacity > 0 && sent < size) {
            // Cut while it was sent: the server would get a body short of its announced length.
            throw FileError("the file changed while it was sent (it ended " + std::to_string(size - sent) +
                                " bytes short of its " + std::to_string(size) + " bytes)",
                            0);
        }
        return taken;
    }};
    return file;
}

ApiClient build_api_client(std::string base_url, std::string api_key, std::shared_ptr<const RunSettings> settings,
                           std::shared_ptr<http::HttpTransport> transport) {
    // A transport given by the caller is used as it is; the limits and proxies below apply only to
    // the one made here.
    if (!transport) {
        // Every reply the client reads whole fails on a body that broke off, reading nothing of it.
        transport = std::make_shared<http::CurlTransport>(http::proxy_settings_from_env(settings->env()),
                                                          http::kMaxReplyBodyBytes, http::kMaxConnectionIdle,
                                                          http::ShortBody::LetGo);
    }
    std::optional<std::string> space_header;
    if (auto space_id = settings->default_space_id()) {
        space_header = encode_space_id_percent_v1(space_id_new(std::move(*space_id)));
    }
    // Worked out in its own statement because the next one moves `base_url` away, and the order in
    // which arguments are evaluated is not fixed.
    const bool use_proxy = http::proxy_allowed(base_url);
    return ApiClient(std::move(base_url), std::move(api_key), std::move(space_header), use_proxy, std::move(transport),
                     std::move(settings));
}

ApiClient build_api_client(std::string base_url, std::string api_key, const Env& env) {
    // The null transport makes the main overload create the libcurl one.
    return build_api_client(std::move(base_url), std::move(api_key), std::make_shared<const RunSettings>(env), nullptr);
}

ApiClient build_api_client(std::string base_url, std::string api_key, const Env& env,
                           std::shared_ptr<http::HttpTransport> transport) {
    return build_api_client(std::move(base_url), std::move(api_key), std::make_shared<const RunSettings>(env),
                            std::move(transport));
}

}  // namespace tolv
