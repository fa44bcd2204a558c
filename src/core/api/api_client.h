// The client for the memory server: one per run, built by `build_api_client` from the resolved base URL
// and API key, and lent to every handler. Its request methods are the only way handlers talk to the
// server; each request carries the standard headers and its own timeout, and is never retried.
//
// Errors: the general methods throw `Error` (a failure to connect reads "connecting to {base_url}: ...",
// a refused status "{path} returned {status}: {detail}"); the `try_` methods return an `ApiResult`
// holding the `ApiError` instead.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/api/api_result.h"
#include "core/json/json_budget.h"
#include "core/http/form_encoding.h"
#include "core/http/http_transport.h"
#include "core/output/json_output.h"

namespace tolv {

class Env;
class FileSystem;
class JsonDocument;
class RunSettings;
struct JsonSelection;

using QueryPairs = http::QueryPairs;

// A downloaded body with the reply's Content-Disposition (kept only when it is visible ASCII and tabs).
struct BytesReply {
    std::string bytes;
    std::optional<std::string> content_disposition;
};

// The file part of a multipart upload.
struct MultipartFile {
    std::string part_name;  // e.g. "file"
    std::string file_name;  // e.g. "bulk-import.bin"
    std::string mime_type;  // e.g. "application/octet-stream"; checked before anything is sent
    std::string bytes;
    // When set, the bytes are read from it while the request is sent instead (a large file is then
    // never held in memory).
    std::optional<http::PartSource> source = std::nullopt;
};

// The file part `part_name` of an upload, read from the regular file `path` while the request is sent
// (a large file is never held in memory), as long as it was when opened. Throws `FileError` when the
// file cannot be opened; a read error on the way fails the request with that `FileError`, and so does a
// file that ends before that length: "the file changed while it was sent (it ended {n} bytes short of
// its {size} bytes)".
MultipartFile streamed_file_part(const FileSystem& fs, const std::string& path, std::string part_name,
                                 std::string file_name, std::string mime_type);

// Receives the body of a streamed reply piece by piece; returning false stops reading.
using BodyChunkHandler = std::function<bool(std::string_view chunk)>;

class ApiClient {
public:
    // `settings`: the run's connection settings (resolve_space reads the configured Space there); with
    // `env` alone the client reads config.json for itself when asked.
    ApiClient(std::string base_url, std::string api_key, std::optional<std::string> space_header, bool use_proxy,
              std::shared_ptr<http::HttpTransport> transport, std::shared_ptr<const RunSettings> settings);
    ApiClient(std::string base_url, std::string api_key, std::optional<std::string> space_header, bool use_proxy,
              std::shared_ptr<http::HttpTransport> transport, const Env& env);
    ApiClient(ApiClient&&) noexcept;
    ApiClient& operator=(ApiClient&&) noexcept;
    ~ApiClient();

    // Trimmed and without trailing "/" by the resolution; a request URL is base_url + path.
    const std::string& base_url() const { return m_base_url; }
    // "" means no key.
    const std::string& api_key() const { return m_api_key; }
    // The run's default Space in header form ("percent-v1:..."), if any.
    const std::optional<std::string>& space_header() const { return m_space_header; }
    // False when the base URL is loopback: then no proxy is used.
    bool use_proxy() const { return m_use_proxy; }
    // The run's connection settings and its environment (read by `resolve_space`).
    const RunSettings& settings() const { return *m_settings; }
    const Env& env() const;

    // Paths begin with "/" and carry ids already written with `encode_path_segment`. Query pairs are
    // form-encoded in order. Timeouts are whole seconds and bound the whole exchange.
    //
    // `read` (api_error.h) says what the caller takes from a 2xx reply; by default it is taken as it
    // comes, a 204 or a blank body as JSON null. A read that a write is built from (an item looked up
    // before it is changed) asks for an `Object`; a write whose command reports or keeps what its reply
    // must give (an id, counts, a checkpoint's position) asks for its `Result`. A write that reads
    // nothing of its reply, or only members it has a fallback for, keeps the default, as a DELETE does.
    Json get_json(std::string_view path, const QueryPairs& query, unsigned timeout_seconds,
                  ReplyRead read = ReplyRead::Any) const;
    ApiResult try_get_json(std::string_view path, const QueryPairs& query, unsigned timeout_seconds,
                           ReplyRead read = ReplyRead::Any) const;
    // The reply held as it came (json_document.h): checked, not built. Its values are read and printed
    // from its text, and what a command builds of it is held to the reply's budget.
    JsonDocument get_document(std::string_view path, const QueryPairs& query, unsigned timeout_seconds,
                              ReplyRead read = ReplyRead::Any) const;
    DocumentResult try_get_document(std::string_view path, const QueryPairs& query, unsigned timeout_seconds,
                                    ReplyRead read = ReplyRead::Any) const;
    // The same, the reply read with `selection` (bounded_json.h): a long list in it is handed over
    // element by element, and only the members a command reads are built.
    Json get_json_selected(std::string_view path, const QueryPairs& query, unsigned timeout_seconds,
                           const JsonSelection& selection) const;
    Json post_json(std::string_view path, const Json& body, unsigned timeout_seconds,
                   ReplyRead read = ReplyRead::Any) const;
    // `holds`: `Secret` for a reply that carries a key or a token (api_error.h): no error quotes it.
    ApiResult try_post_json(std::string_view path, const Json& body, unsigned timeout_seconds,
                            ReplyHolds holds = ReplyHolds::Data, ReplyRead read = ReplyRead::Any) const;
    // POSTs `body` with its member `text_key` (held in `body` as a placeholder, keeping its place among
    // the members) standing for `text`. The JSON text of the body is written while it is sent: a long
    // text is never held a second time escaped (a control character takes six bytes there).
    Json post_json_with_text(std::string_view path, const Json& body, std::string_view text_key, std::string_view text,
                             unsigned timeout_seconds, ReplyRead read = ReplyRead::Any) const;
    // The same for a member standing for a JSON array of `count` elements, each element's text made
    // when the transport reaches it, so a body of many messages is never held whole as text: the
    // body's length goes first, of the sizes `measure_item` gives (element i's, asked once for each, in
    // order, before anything is written), then `write_item` appends element i's compact JSON text, of
    // that very size, onto the text given (once for each, in order).
    using ItemMeasure = std::function<std::size_t(std::size_t index)>;
    using ItemWriter = std::function<void(std::size_t index, std::string& out)>;
    ApiResult try_post_json_with_items(std::string_view path, const Json& body, std::string_view array_key,
                                       std::size_t count, const ItemMeasure& measure_item, ItemWriter write_item,
                                       unsigned timeout_seconds, ReplyRead read = ReplyRead::Any) const;
    Json put_json(std::string_view path, const Json& body, unsigned timeout_seconds,
                  ReplyRead read = ReplyRead::Any) const;
    Json patch_json(std::string_view path, const Json& body, unsigned timeout_seconds,
                    ReplyRead read = ReplyRead::Any) const;
    Json delete_json(std::string_view path, const QueryPairs& query, unsigned timeout_seconds) const;
    BytesReply get_bytes(std::string_view path, const QueryPairs& query, unsigned timeout_seconds) const;
    // The file part first, then one text part per field in order.
    Json post_multipart(std::string_view path, const MultipartFile& file, const QueryPairs& text_fields,
                        unsigned timeout_seconds, ReplyRead read = ReplyRead::Any) const;
    // POSTs the body; a 2xx reply's body goes to `on_chunk` as it arrives (the timeout covers the
    // reading too); any other status fails with the `Status` text.
    void post_json_stream(std::string_view path, const Json& body, unsigned timeout_seconds,
                          const BodyChunkHandler& on_chunk) const;

    // What every reply may hold beside its text once read (bounded_json.h): a reply that would hold more
    // fails with "reading response body from {path}: too large to hold in memory (...)".
    const JsonBudget& reply_budget() const { return m_reply_budget; }
    void set_reply_budget(JsonBudget budget) { m_reply_budget = budget; }

    // GET /capabilities (15 s), fetched at most once successfully per client and held as it came, so a
    // reply of any size costs its text rather than a tree; every caller shares the one document.
    std::shared_ptr<const JsonDocument> get_capabilities() const;
    // Fails with "{name} is not available on this deployment yet" when the server lacks the feature.
    void require_feature(std::string_view name) const;
    // GET /health/details, or GET /health when that answers 404 or 405; a reply that is no JSON object
    // (an empty one included) says nothing of the server's health and fails (`NoResult`).
    Json get_health(unsigned timeout_seconds) const;
    // The same reply held as it came.
    JsonDocument get_health_document(unsigned timeout_seconds) const;

private:
    struct CapabilityCache;

    http::HttpRequest new_request(std::string_view method, std::string url, unsigned timeout_seconds) const;

    http::HttpReply send(const http::HttpRequest& request) const;  // throws "connecting to {base_url}"
    // POSTs a JSON body of `size` bytes that `next` writes piece by piece (see api_requests.cpp).
    ApiResult try_post_pieces(std::string_view path, std::uint64_t size, std::function<bool(std::string&)> next,
                              unsigned timeout_seconds, ReplyRead read) const;
    ApiResult read_checked_body(http::HttpReply&& reply, std::string_view endpoint, ReplyRead read,
                                const JsonSelection* selection = nullptr, ReplyHolds holds = ReplyHolds::Data) const;
    DocumentResult read_checked_document(http::HttpReply&& reply, std::string_view endpoint, ReplyRead read) const;
    // The text of a 2xx reply's body (taken from the reply) and the budget of what may be built of it,
    // or the error the reply stands for.
    std::optional<ApiError> take_body_text(http::HttpReply& reply, std::string_view endpoint, std::string& text,
                                           JsonBudget& budget, ReplyHolds holds = ReplyHolds::Data) const;

    std::string m_base_url;
    std::string m_api_key;
    std::optional<std::string> m_space_header;
    bool m_use_proxy = true;
    std::shared_ptr<http::HttpTransport> m_transport;
    std::shared_ptr<const RunSettings> m_settings;
    std::unique_ptr<CapabilityCache> m_capabilities;
    JsonBudget m_reply_budget;
};

// Adds, in order: X-Tolv-Client: tolv-cli; x-tolv-space-protocol: exact-v1; x-tolv-space-id-encoded
// (with a default Space); Authorization: Bearer {key} and X-TOLV-API-Key: {key} (with a key).
void apply_standard_headers(http::HttpRequest& request, const ApiClient& client);

// The run's client: the default Space from the settings' `default_space_id` (a NUL in it fails with
// "Space ID must not contain NUL characters" before any request), no proxy for a loopback base URL,
// else the proxies of the environment, over `transport` or, without one, libcurl, loaded only when the
// first request is sent. The settings' environment must outlive the client.
ApiClient build_api_client(std::string base_url, std::string api_key, std::shared_ptr<const RunSettings> settings,
                           std::shared_ptr<http::HttpTransport> transport);

// The same with settings of the client's own, read from `env`.
ApiClient build_api_client(std::string base_url, std::string api_key, const Env& env);

// The same over a transport of the caller's (tests answer requests from memory this way).
ApiClient build_api_client(std::string base_url, std::string api_key, const Env& env,
                           std::shared_ptr<http::HttpTransport> transport);

}  // namespace tolv
