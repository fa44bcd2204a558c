// The error of one request to the server. It is a general `Error` too: thrown, it prints as its text
// followed by its cause, with no context added.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tolv {

// What a reply may hold. A reply that carries a key or a token (`Secret`) is never echoed in an error:
// its parse failure gives the parser's reason without the text it quotes, and a refusal's detail is
// only what the server worded as one, never a slice of the body.
enum class ReplyHolds : std::uint8_t { Data, Secret };

// What a caller takes from a 2xx reply. Every request reads it as it came unless the caller says
// otherwise: a 204, and a body of blanks only, read as JSON null. A body that is empty or holds anything
// but a JSON object, where one is read, fails (`NoResult`): what sits between tolv and the server may
// answer for it.
enum class ReplyRead : std::uint8_t {
    // A write's result that the command reports or keeps and has no fallback for: an id it prints or
    // records, counts, a checkpoint's position, the item it shows as written. A 204 fails as the
    // server's answer that it sent none; anything else not an object, as a write that may not have
    // reached the server.
    Result,
    // A value read from its members that is no write's result: an item a write is built on, a preview
    // that gates one, the server's health.
    Object,
    // Nothing, or only members the command has a fallback for, or the reply shown as it came.
    Any,
};

class ApiError : public Error {
public:
    enum class Kind { Transport, Status, ResponseBody, InvalidJson, NoResult };

    // No reply came; shown "connecting to {base_url} for {endpoint}", then `source`. The base URL is
    // kept with its user info masked: a password in it never reaches a message. `request_left`: the
    // request had gone out before the failure (the server may have acted on it).
    static ApiError transport(std::string endpoint, std::string base_url, std::string source,
                              bool request_left = false);
    // A status outside 200-299; shown by `format_api_error`. A detail past 1000 characters is kept cut
    // there with "..." added.
    static ApiError status(std::string endpoint, std::uint16_t status, std::string detail,
                           std::optional<std::string> error_code);
    // The body could not be read; shown "reading response body from {endpoint}", then `source`.
    static ApiError response_body(std::string endpoint, std::string source);
    // A 2xx body that is not JSON; shown "parsing JSON from {endpoint}", then the parser's message.
    static ApiError invalid_json(std::string endpoint, std::string source);
    // A 2xx reply that holds no JSON object where one is read (`write`: for a write's result); shown as
    // `no_result_text` says.
    static ApiError no_result(std::string endpoint, std::uint16_t status, bool empty_body, bool write);

    Kind kind() const { return m_kind; }
    bool is_status(std::uint16_t status) const { return m_kind == Kind::Status && m_status == status; }
    // The request path as the caller gave it (no base URL, no query pairs).
    const std::string& endpoint() const { return m_endpoint; }
    const std::string& base_url() const { return m_base_url; }                     // Transport
    std::uint16_t status() const { return m_status; }                              // Status, NoResult; else 0
    const std::string& detail() const { return m_detail; }                         // Status; NoResult: its text
    const std::optional<std::string>& error_code() const { return m_error_code; }  // Status
    const std::string& source() const { return m_source; }                         // the cause's text; empty for Status
    bool request_left() const { return m_request_left; }                           // Transport, else false

    // The variant and its fields by name, for debugging.
    std::string debug_string() const;

private:
    friend std::string format_api_error(const ApiError& error);

    ApiError(Kind kind, std::string endpoint, std::string base_url, std::uint16_t status, bool names_selector,
             std::string detail, std::optional<std::string> error_code, std::string source);

    Kind m_kind;
    std::string m_endpoint;
    std::string m_base_url;
    std::uint16_t m_status = 0;
    // Whether the whole detail named exact_space_selector_not_supported (the kept one may be cut).
    bool m_names_selector = false;
    std::string m_detail;
    std::optional<std::string> m_error_code;
    std::string m_source;
    bool m_request_left = false;
};

// The text of the error without its cause. For `Status`: the upgrade-client text for the error code
// space_client_upgrade_required; the not-compatible text for the error code
// exact_space_selector_not_supported or a detail containing it; else `refusal_line` of
// "{endpoint} returned {status}" and the detail.
std::string format_api_error(const ApiError& error);

// The text of a 2xx reply that holds no JSON object where one is read: "{endpoint} returned {status}
// with an empty body" (or "with a body that is not a JSON object"), followed for a write's result by
// ": the write may not have reached the server"; a write's 204 reads "{endpoint} returned 204 with no
// content where its result was expected".
std::string no_result_text(std::string_view endpoint, int status, bool empty_body, bool write);

// A refused request's line, however its client words it: "{head}: {detail}", or `head` alone when the
// detail is blank (an empty body), which would leave the line ending in a bare colon.
std::string refusal_line(std::string head, std::string_view detail);

// `Status` from a reply body: detail is the body's "detail" (or "message" when there is no "detail")
// when that member is a string, else the body text cut to its first 200 characters (for a `Secret`
// reply that is not empty "its body is not shown, as it may hold a credential"); error_code is the body's "error_code"
// when a string.
ApiError status_error_from_body(std::string endpoint, std::uint16_t status, std::string_view body_text,
                                ReplyHolds holds = ReplyHolds::Data);

}  // namespace tolv
