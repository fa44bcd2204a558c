/*
 * Builds the error of one failed request and the text a user reads for it. A factory such as
 * `transport` or `status` fixes the kind, blanks the fields that kind has no use for and calls the
 * private constructor, which asks `text_of` for the wording. `status_error_from_body` is the way
 * in for a refused reply: it picks detail and error code out of the body and hands them to
 * `ApiError::status`. `format_api_error` goes through `text_of` again from the stored fields, so
 * both texts share one wording.
 */
#include "core/api/api_error.h"

#include <nlohmann/json.hpp>

#include "core/context_messages.h"
#include "core/http/body_text.h"
#include "core/http/url_parts.h"
#include "core/json/bounded_json.h"
#include "core/output/json_output.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// Limits the raw slice of a body that is shown when the reply words no detail. The slice is below
// the limit for worded details, so it gets no "..." when cut.
constexpr std::size_t kDetailCharacters = 200;
// A detail the server words itself is shown whole up to this many characters, then cut with "...":
// an error line stays readable whatever the reply holds.
constexpr std::size_t kShownDetailCharacters = 1000;

// These are the members `status_error_from_body` looks up. One that is read there but not listed
// here would seem absent from the reply.
constexpr std::string_view kErrorMembers[] = {"detail", "message", "error_code"};

// Compared whole with the error code, but searched for anywhere in the detail, so a sentence that
// contains it counts too.
constexpr std::string_view kSelectorNotSupported = "exact_space_selector_not_supported";

// In place of a slice of a body that may hold a key: a reply cut short inside one is no JSON.
constexpr std::string_view kSecretBodyNotShown = "its body is not shown, as it may hold a credential";

// The client-upgrade code is tested first, so it wins over a detail that names the selector. Both
// upgrade texts leave the server's detail out. A missing error code equals neither string, so with
// no selector named the plain line results, such as "/items returned 403: no access".
std::string status_text(const std::string& endpoint, std::uint16_t status, bool names_selector,
                        const std::string& detail, const std::optional<std::string>& error_code) {
    const std::string code = std::to_string(status);
    if (error_code == "space_client_upgrade_required") {
        return endpoint + " requires an exact-Space compatible client (HTTP " + code +
               "). Upgrade tolv and retry; the selected Space and credentials were not changed";
    }
    if (error_code == kSelectorNotSupported || names_selector) {
        return endpoint + " is not exact-Space compatible on this server (HTTP " + code +
               "). Upgrade the Orvane server before retrying; tolv did not fall back to Default";
    }
    return refusal_line(endpoint + " returned " + code, detail);
}

// InvalidJson leaves the switch for the return at the end. There is no default label, so a
// compiler that checks switches over enums can point out a new Kind that is not handled here.
std::string text_of(ApiError::Kind kind, const std::string& endpoint, const std::string& base_url, std::uint16_t status,
                    bool names_selector, const std::string& detail, const std::optional<std::string>& error_code) {
    switch (kind) {
        case ApiError::Kind::Transport:
            return context::connecting_to(base_url) + " for " + endpoint;
        case ApiError::Kind::Status:
            return status_text(endpoint, status, names_selector, detail, error_code);
        case ApiError::Kind::ResponseBody:
            return "reading response body from " + endpoint;
        case ApiError::Kind::NoResult:
            return detail;
        case ApiError::Kind::InvalidJson:
            break;
    }
    return "parsing JSON from " + endpoint;
}

// The `replace` handler matters: with the strict default, `dump` throws on text that is not valid
// UTF-8, here in the middle of describing another error.
std::string debug_quote(const std::string& text) {
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

// The base class is built before the members, so the parameters are still whole when `text_of`
// reads them; the moves come after. With a source, `Error` starts from the source alone and the
// constructor's body puts the text around it. Without one, and for Status and NoResult, the text
// is the whole error.
ApiError::ApiError(Kind kind, std::string endpoint, std::string base_url, std::uint16_t status, bool names_selector,
                   std::string detail, std::optional<std::string> error_code, std::string source)
    : Error(kind == Kind::Status || kind == Kind::NoResult || source.empty()
                ? text_of(kind, endpoint, base_url, status, names_selector, detail, error_code)
                : source),
      m_kind(kind),
      m_endpoint(std::move(endpoint)),
      m_base_url(std::move(base_url)),
      m_status(status),
      m_names_selector(names_selector),
      m_detail(std::move(detail)),
      m_error_code(std::move(error_code)),
      m_source(std::move(source)) {
    // The opposite of the test in the base initializer; the two must change together, or the text
    // is lost or given twice. Members are read here because the parameters have been moved from.
    if (m_kind != Kind::Status && m_kind != Kind::NoResult && !m_source.empty()) {
        context(text_of(m_kind, m_endpoint, m_base_url, m_status, m_names_selector, m_detail, m_error_code));
    }
}

ApiError ApiError::transport(std::string endpoint, std::string base_url, std::string source, bool request_left) {
    ApiError error(Kind::Transport, std::move(endpoint), http::mask_url_user_info(base_url), 0, false, "",
                   std::nullopt, std::move(source));
    // Set after construction, as the constructor has no parameter for it; the other factories
    // leave it false.
    error.m_request_left = request_left;
    return error;
}

ApiError ApiError::status(std::string endpoint, std::uint16_t status, std::string detail,
                          std::optional<std::string> error_code) {
    // The selector code counts wherever the detail names it, also past the part of it that is shown.
    const bool names_selector = detail.find(kSelectorNotSupported) != std::string::npos;
    std::string shown = http::first_characters(detail, kShownDetailCharacters);
    // The sizes are in bytes and differ just when something was cut: 1200 ASCII characters become
    // 1000, then 1003 with the dots, while a detail of exactly 1000 stays as it is.
    if (shown.size() < detail.size()) {
        shown += "...";
    }
    return ApiError(Kind::Status, std::move(endpoint), "", status, names_selector, std::move(shown),
                    std::move(error_code), "");
}

ApiError ApiError::response_body(std::string endpoint, std::string source) {
    return ApiError(Kind::ResponseBody, std::move(endpoint), "", 0, false, "", std::nullopt, std::move(source));
}

ApiError ApiError::invalid_json(std::string endpoint, std::string source) {
    return ApiError(Kind::InvalidJson, std::move(endpoint), "", 0, false, "", std::nullopt, std::move(source));
}

ApiError ApiError::no_result(std::string endpoint, std::uint16_t status, bool empty_body, bool write) {
    // Built first, since the next statement moves `endpoint` away.
    std::string text = no_result_text(endpoint, status, empty_body, write);
    return ApiError(Kind::NoResult, std::move(endpoint), "", status, false, std::move(text), std::nullopt, "");
}

std::string ApiError::debug_string() const {
    switch (m_kind) {
        case Kind::Transport:
            return "Transport { endpoint: " + debug_quote(m_endpoint) + ", base_url: " + debug_quote(m_base_url) +
                   ", source: " + debug_quote(m_source) + " }";
        case Kind::Status:
            return "Status { endpoint: " + debug_quote(m_endpoint) + ", status: " + std::to_string(m_status) +
                   ", detail: " + debug_quote(m_detail) + ", error_code: " +
                   (m_error_code ? "Some(" + debug_quote(*m_error_code) + ")" : std::string("None")) + " }";
        case Kind::ResponseBody:
            return "ResponseBody { endpoint: " + debug_quote(m_endpoint) + ", source: " + debug_quote(m_source) + " }";
        case Kind::NoResult:
            return "NoResult { endpoint: " + debug_quote(m_endpoint) + ", status: " + std::to_string(m_status) +
                   ", text: " + debug_quote(m_detail) + " }";
        case Kind::InvalidJson:
            break;
    }
    return "InvalidJson { endpoint: " + debug_quote(m_endpoint) + ", source: " + debug_quote(m_source) + " }";
}

// A friend because `m_names_selector` has no getter. Searching the kept detail again could miss a
// selector code that was cut off and so give a different text.
std::string format_api_error(const ApiError& error) {
    return text_of(error.kind(), error.endpoint(), error.base_url(), error.status(), error.m_names_selector,
                   error.detail(), error.error_code());
}

// A 204 gets its own wording just for a write; for a read it ends as "/items returned 204 with an
// empty body" when `empty_body` is set.
std::string no_result_text(std::string_view endpoint, int status, bool empty_body, bool write) {
    std::string text = std::string(endpoint) + " returned " + std::to_string(status);
    // A 204 is the server's own answer that it has nothing to say: the write arrived, and what failed
    // is that the command needed something back.
    if (write && status == 204) {
        return text + " with no content where its result was expected";
    }
    text += empty_body ? " with an empty body" : " with a body that is not a JSON object";
    // Whatever sits between us and the server may answer for it: a write is done only when the server
    // says so.
    if (write) {
        text += ": the write may not have reached the server";
    }
    return text;
}

std::string refusal_line(std::string head, std::string_view detail) {
    if (!is_blank(detail)) {
        head += ": ";
        head += detail;
    }
    return head;
}

ApiError status_error_from_body(std::string endpoint, std::uint16_t status, std::string_view body_text,
                                ReplyHolds holds) {
    std::optional<std::string> detail;
    std::optional<std::string> error_code;
    // Only the members read are built: the rest of a large body costs nothing.
    std::optional<Json> body;
    try {
        JsonSelection selection;
        selection.root_keys = kErrorMembers;
        // A body that does not parse, such as a proxy's HTML page, throws here. The empty catch
        // leaves `body` unset, so the refusal itself is still reported, with a slice of the body
        // as detail.
        body = parse_outside_json_selected(body_text, selection);
    } catch (const Error&) {
    }
    if (body && body->is_object()) {
        auto member = body->find("detail");
        // "message" is tried only when "detail" is absent. For {"detail": [1], "message": "x"} the
        // list is found, is no string, and the raw body is used instead of "x".
        if (member == body->end()) {
            member = body->find("message");
        }
        if (member != body->end() && member->is_string()) {
            // An empty string counts as worded: `detail` is then set, no slice of the body
            // replaces it, and the line ends after the status.
            detail = std::move(member->get_ref<std::string&>());
        }
        auto code = body->find("error_code");
        if (code != body->end() && code->is_string()) {
            // Cut without dots. The codes `status_text` compares with are far shorter than the
            // limit, so cutting can neither make nor break a match.
            error_code = http::first_characters(code->get_ref<const std::string&>(), kShownDetailCharacters);
        }
    }
    // An empty body holds nothing to hide, and is shown as nothing, as any reply's is.
    if (!detail) {
        detail = holds == ReplyHolds::Secret && !body_text.empty()
                     ? std::string(kSecretBodyNotShown)
                     : http::first_characters(body_text, kDetailCharacters);
    }
    return ApiError::status(std::move(endpoint), status, std::move(*detail), std::move(error_code));
}

}  // namespace tolv
