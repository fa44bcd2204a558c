/*
 * Talks to the server over HTTP for the terminal interface. The constructor fixes the headers and
 * the proxy choice once; a public call then builds its request with `prepare` or `prepare_json`,
 * passes it through `send_json`, which checks status and reply shape, and hands the JSON to the
 * readers in replies.cpp. `check_health` stops at `send` and looks at the status alone. Transport
 * failures, refused statuses and unusable replies are reported by throwing `Error`, so callers get
 * either a finished record or a message to show.
 */
#include "tui/client/tui_client.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/api/api_error.h"
#include "core/error.h"
#include "core/http/body_text.h"
#include "core/http/proxy_settings.h"
#include "core/http/timeouts.h"
#include "core/json/bounded_json.h"
#include "core/json/json_read.h"
#include "core/output/quoted_literal.h"
#include "core/output/unicode_text.h"
#include "core/api/space_protocol.h"

namespace tolv::tui {
namespace {

constexpr std::string_view kUpgradeClient =
    "exact-Space compatibility is required (HTTP {status}). Upgrade tolv and retry; the selected Space and "
    "credentials were not changed";
constexpr std::string_view kUpgradeServer =
    "this server is not exact-Space compatible (HTTP {status}). Upgrade the Orvane server; the TUI did not fall "
    "back to Default";

// `text` must contain "{status}": without it the search gives npos and `replace` throws
// std::out_of_range. The 8 is the length of that marker, so a longer or shorter marker needs this
// number changed too.
std::string with_status(std::string_view text, int status) {
    std::string out(text);
    const auto at = out.find("{status}");
    out.replace(at, 8, std::to_string(status));
    return out;
}

// The reply body as text, or the error of a body that could not be read.
std::string reply_text(const http::HttpReply& reply) {
    // A body that failed while being read is an error of its own, raised before its partial text
    // could be parsed as a complete reply.
    if (reply.body_error) {
        throw Error(*reply.body_error);
    }
    return http::body_text(reply.body, reply.header("Content-Type"));
}

// The id as one path segment after `prefix`. A blank id would leave "/memories/" or "/threads/", the
// whole collection, so it is refused before anything is sent.
std::string path_with_id(std::string_view prefix, std::string_view id, std::string_view refusal) {
    if (is_blank(id)) {
        throw Error(std::string(refusal));
    }
    return std::string(prefix) + encode_path_segment(id);
}

// The path a request asked for: its URL without the base and the query.
std::string_view request_path(std::string_view url, std::string_view base_url) {
    // The `min` keeps `remove_prefix` within the string, as removing more than its length is
    // undefined. For the base followed by "/memories?limit=5" the result is "/memories"; with no
    // "?" the whole rest is kept.
    url.remove_prefix(std::min(base_url.size(), url.size()));
    return url.substr(0, url.find('?'));
}

constexpr std::string_view kNoMemoryId = "No memory ID provided";
constexpr std::string_view kNoThreadId = "No thread ID provided";
constexpr std::string_view kAccessPath = "/settings/cli-access";
// Shown as the LAN settings of the Settings view, whose switch and allow-list are then not offered.
constexpr std::string_view kAccessUnread =
    "could not read them: the reply lacks ipAllowlist or bindBackendAllInterfaces";

}  // namespace

bool is_valid_header_value(std::string_view value) {
    for (const char c : value) {
        // Where `char` is signed, bytes from 128 up would be negative and fail the
        // control-character test, so the comparison is made unsigned. Such bytes and tabs pass,
        // while CR and LF, which would break the header apart, do not.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 32 && byte != '\t') || byte == 127) {
            return false;
        }
    }
    return true;
}

// Builds the message for a reply outside 200 to 299. The two Space compatibility refusals get
// their own fixed text; the rest show the status with the server's explanation. `error_code` is a
// view into `parsed`, so `parsed` has to stay alive until the comparisons are done.
std::string status_error(int status, std::string_view body) {
    const std::optional<Json> parsed = try_parse_outside_json(body);
    const Json* object = parsed && parsed->is_object() ? &*parsed : nullptr;
    std::optional<std::string_view> error_code;
    // Starts as the whole body, so a reply that is not a JSON object, such as a plain text page,
    // still has something to show.
    std::string detail(body);
    if (object != nullptr) {
        error_code = json_member_text(*object, "error_code");
        const Json* found = json_member(*object, "detail");
        // "message" is tried when "detail" is absent. A "detail" that is there but is not a
        // string, such as a list, leaves the whole body as the explanation.
        if (found == nullptr) {
            found = json_member(*object, "message");
        }
        if (found != nullptr && found->is_string()) {
            detail = found->get<std::string>();
        }
    }
    if (error_code == "space_client_upgrade_required") {
        return with_status(kUpgradeClient, status);
    }
    // The code is also searched for in the explanation, so a server that sends it inside its text
    // rather than as "error_code" gets the same message.
    if (error_code == "exact_space_selector_not_supported" ||
        detail.find("exact_space_selector_not_supported") != std::string::npos) {
        return with_status(kUpgradeServer, status);
    }
    return refusal_line("backend returned HTTP " + std::to_string(status), detail);
}

// The body reads `m_config` because `config` has already been moved from.
TuiClient::TuiClient(TuiConfig config, std::shared_ptr<http::HttpTransport> transport)
    : m_config(std::move(config)), m_transport(std::move(transport)) {
    // These headers are copied into every request by `prepare`, so the protocol version and the
    // chosen Space go out even on calls that put no "space_id" in their query or body.
    m_headers.emplace_back("x-tolv-space-protocol", std::string(kSpaceProtocolVersion));
    if (m_config.space_id) {
        m_headers.emplace_back("x-tolv-space-id-encoded",
                               std::string(kSpaceIdEncodingTag) + percent_encode_v1(*m_config.space_id));
    }
    if (m_config.api_key) {
        // A key that cannot be a header value is left out rather than failing every request.
        const std::string bearer = "Bearer " + *m_config.api_key;
        if (is_valid_header_value(bearer)) {
            m_headers.emplace_back("Authorization", bearer);
        }
        if (is_valid_header_value(*m_config.api_key)) {
            m_headers.emplace_back("X-TOLV-API-Key", *m_config.api_key);
        }
    }
    m_use_proxy = http::proxy_allowed(m_config.base_url);
}

TuiClient build_tui_client(TuiConfig config, std::shared_ptr<http::HttpTransport> transport) {
    return TuiClient(std::move(config), std::move(transport));
}

// Plain concatenation: `path` has to bring its own leading slash.
std::string TuiClient::endpoint_url(std::string_view path) const {
    return m_config.base_url + std::string(path);
}

http::HttpRequest TuiClient::prepare(std::string_view method, std::string_view path,
                                     const http::QueryPairs& pairs) const {
    http::HttpRequest request;
    request.method = std::string(method);
    request.url = http::append_query(endpoint_url(path), pairs);
    request.headers = m_headers;
    request.timeout_seconds = timeouts::kStandardSeconds;
    request.use_proxy = m_use_proxy;
    return request;
}

http::HttpRequest TuiClient::prepare_json(std::string_view method, std::string_view path, const Json& body) const {
    http::HttpRequest request = prepare(method, path);
    request.headers.emplace_back("Content-Type", "application/json");
    // Compact output. The replace handler turns invalid UTF-8 into the replacement character,
    // where the default handler would throw and lose the whole request.
    request.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    return request;
}

// Converts the transport's exception to `Error`, so callers have one type to catch. An HTTP error
// status is not a failure at this level and comes back as an ordinary reply.
http::HttpReply TuiClient::send(const http::HttpRequest& request) const {
    try {
        return m_transport->send(request);
    } catch (const http::TransportError& failure) {
        throw Error(failure.what());
    }
}

// Checks in a fixed order: the body is read first because a refused status needs its text for the
// message, then the status, then emptiness, then the JSON and its shape. `read` says how strict
// the last steps are.
Json TuiClient::send_json(const http::HttpRequest& request, ReplyRead read) const {
    const http::HttpReply reply = send(request);
    const std::string text = reply_text(reply);
    if (reply.status < 200 || reply.status > 299) {
        throw Error(status_error(reply.status, text));
    }
    const auto no_result = [&](bool empty_body) {
        return Error(no_result_text(request_path(request.url, m_config.base_url), reply.status, empty_body,
                                    read == ReplyRead::Result));
    };
    if (is_blank(text)) {
        // With `Any`, a successful reply with a blank body, such as a 204, becomes a null value;
        // the other modes need an object and throw.
        if (read != ReplyRead::Any) {
            throw no_result(true);
        }
        return nullptr;
    }
    Json value = parse_outside_json(text);
    // Valid JSON is not enough outside `Any`: an array, a number or null is refused too, so the
    // caller can count on an object.
    if (read != ReplyRead::Any && !value.is_object()) {
        throw no_result(false);
    }
    return value;
}

// Drops the value but not the checks: a refused status still throws.
void TuiClient::send_discard(const http::HttpRequest& request) const {
    (void)send_json(request);
}

http::QueryPairs TuiClient::with_space(http::QueryPairs pairs) const {
    if (m_config.space_id) {
        pairs.emplace_back("space_id", *m_config.space_id);
    }
    return pairs;
}

RowPage<MemoryRow> TuiClient::list_memories(std::uint32_t limit, std::uint32_t offset) const {
    const Json reply = send_json(prepare(
        "GET", "/memories", with_space({{"limit", std::to_string(limit)}, {"offset", std::to_string(offset)}})));
    // The total comes from "pagination" and is 0 when the reply has none; unlike
    // `search_memories`, this does not fall back to the number of rows.
    return {read_memory_rows(reply), read_pagination_total(reply)};
}

Json TuiClient::fetch_json(std::string_view path, const http::QueryPairs& pairs, ReplyRead read) const {
    return send_json(prepare("GET", path, pairs), read);
}

// Judges by the status alone. The body is neither parsed nor quoted, so a health page that is not
// JSON still passes.
void TuiClient::check_health() const {
    const http::HttpReply reply = send(prepare("GET", "/health"));
    if (reply.status < 200 || reply.status > 299) {
        throw Error("backend returned HTTP " + std::to_string(reply.status));
    }
}

std::string TuiClient::get_thread(std::string_view id) const {
    return read_transcript(send_json(prepare("GET", path_with_id("/threads/", id, kNoThreadId), with_space({}))));
}

MemoryRow TuiClient::get_memory(std::string_view id) const {
    const std::string path = path_with_id("/memories/", id, kNoMemoryId);
    // The id is passed on so that the reply can be compared with what was asked for; a reply for
    // another memory ends in the error below.
    auto memory = read_fetched_memory(send_json(prepare("GET", path), ReplyRead::Object), id);
    if (!memory) {
        throw Error(path + " did not return that memory's content");
    }
    return std::move(*memory);
}

RowPage<MemoryRow> TuiClient::search_memories(std::string_view query, std::uint32_t limit) const {
    const Json reply = send_json(prepare(
        "GET", "/memories/search",
        with_space({{"q", std::string(query)}, {"mode", "deep"}, {"limit", std::to_string(limit)}})));
    RowPage<MemoryRow> page{read_memory_rows(reply), read_pagination_total(reply)};
    // Without a total, the rows at hand are the best count: 7 rows and no "pagination" give 7.
    if (page.total == 0) {
        page.total = static_cast<std::uint32_t>(page.rows.size());
    }
    return page;
}

RowPage<ThreadRow> TuiClient::search_threads(std::string_view query, std::uint32_t limit) const {
    const Json reply = send_json(
        prepare("GET", "/threads/search", with_space({{"query", std::string(query)}, {"limit", std::to_string(limit)}})));
    RowPage<ThreadRow> page{read_thread_rows(reply), 0};
    const auto total = json_member_u64(reply, "total_found");
    // Here a reported 0 is kept, and the row count is used just when "total_found" is missing or
    // unreadable.
    page.total = static_cast<std::uint32_t>(total ? *total : page.rows.size());
    return page;
}

GraphSnapshot TuiClient::search_graph(std::string_view query, std::uint32_t limit) const {
    return read_graph(send_json(prepare(
        "GET", "/graph/search", {{"query", std::string(query)}, {"limit", std::to_string(limit)}, {"depth", "2"}})));
}

// The path is built before anything is sent, so a blank id throws and no DELETE reaches the whole
// collection.
void TuiClient::delete_memory(std::string_view id) const {
    send_discard(prepare("DELETE", path_with_id("/memories/", id, kNoMemoryId)));
}

MemoryRow TuiClient::create_memory(std::string_view title, std::string_view content) const {
    Json body = Json::object();
    body["content"] = content;
    body["source"] = "tui";
    body["importance"] = 0.5;
    // A blank title is left out of the body. `read_created_memory` then shows the title the server
    // answers with, or "Untitled".
    if (!is_blank(title)) {
        body["title"] = title;
    }
    if (m_config.space_id) {
        body["space_id"] = *m_config.space_id;
    }
    return read_created_memory(send_json(prepare_json("POST", "/memories", body)), title, content);
}

void TuiClient::update_memory(std::string_view id, std::string_view title, std::string_view content) const {
    Json body = Json::object();
    // Sent even when empty, unlike in `create_memory`, so that clearing a title in the editor
    // reaches the server.
    body["title"] = title;
    body["content"] = content;
    if (m_config.space_id) {
        body["space_id"] = *m_config.space_id;
    }
    (void)send_json(prepare_json("PATCH", path_with_id("/memories/", id, kNoMemoryId), body));
}

AccessSettings TuiClient::get_cli_access() const {
    auto access = read_held_access_settings(fetch_json(kAccessPath, {}, ReplyRead::Object));
    // Thrown when the reply holds neither setting. With one of them the call succeeds, and the
    // missing one is marked by its known flag.
    if (!access) {
        throw Error(std::string(kAccessUnread));
    }
    return std::move(*access);
}

// Layers three sources, the later winning: `shown`, then `changes`, then the reply. If `shown` has
// the bind switch off, the change turns it on and the reply omits it, the result is on and known;
// if the reply says off, the result is off.
AccessSettings TuiClient::update_cli_access(const Json& changes, AccessSettings shown) const {
    const Json reply = send_json(prepare_json("POST", kAccessPath, changes));
    // The changes have the form of the settings: what the reply does not give back is what was sent.
    return read_access_settings_over(reply, read_access_settings_over(changes, std::move(shown)));
}

}  // namespace tolv::tui
