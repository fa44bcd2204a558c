#include "command_kit/connect_link.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "core/api/api_client.h"
#include "core/api/capabilities.h"
#include "core/config/cli_config.h"
#include "core/error.h"
#include "core/http/form_encoding.h"
#include "core/http/url_parts.h"
#include "core/json/json_read.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

constexpr std::string_view kRedeemPath = "/api/remote-access/redeem-connect-token";
// The first request to a server only just named by the link: a little more than a quick look.
constexpr unsigned kRedeemTimeoutSeconds = 20;
// `connect` holds config.json across the redemption: another writer waits out the whole of it.
static_assert(std::chrono::seconds(kRedeemTimeoutSeconds) < kCliConfigWriterWait);
constexpr std::string_view kEllipsis = "\u2026";
constexpr std::string_view kNoKeyInReply = "the server's redeem response did not include an API key";

// A redemption that went out and was answered with no key: the server may have spent the token as it
// answered, and the link is said to be possibly used.
Error link_may_be_spent(const std::string& what) {
    return Error("the connect link may have been used, but " + what + ". " + std::string(kConnectLinkSingleUse));
}

std::string_view strip_suffix(std::string_view text, std::string_view suffix) {
    return text.ends_with(suffix) ? text.substr(0, text.size() - suffix.size()) : text;
}

std::string_view strip_trailing_slashes(std::string_view text) {
    while (text.ends_with('/')) {
        text.remove_suffix(1);
    }
    return text;
}

// The server's address in the link: "/app" or "/connect" and then "/remote-api" come off its path.
std::string link_base_url(const http::ParsedUrl& url) {
    std::string base = url.scheme + "://" + *url.host;
    if (!url.port.empty()) {
        base += ':' + url.port;
    }
    std::string_view path = strip_trailing_slashes(url.path);
    if (path.ends_with("/app")) {
        path = strip_suffix(path, "/app");
    } else {
        path = strip_suffix(path, "/connect");
    }
    base += strip_suffix(path, "/remote-api");
    return std::string(strip_trailing_slashes(base));
}

}  // namespace

ConnectLink parse_connect_link(std::string_view link, LinkQuoted quoted) {
    const std::string trimmed(trim_white_space(link));
    if (trimmed.empty()) {
        throw Error("the connect link is empty");
    }
    // The link may carry a password; messages show it masked.
    const std::string shown =
        quoted == LinkQuoted::Masked ? mask_api_key(trimmed) : http::mask_url_user_info(trimmed);
    const auto url = http::parse_url(trimmed);
    if (!url) {
        throw Error("'" + shown + "' is not a valid URL");
    }
    if (url->scheme == "vantorelorvane") {
        throw Error(
            "That is a desktop deep link; it does not carry the server address, so the CLI cannot redeem it. Ask for "
            "the workspace login link instead, or run: tolv connect --url <SERVER_URL> --api-key <KEY>");
    }
    if (url->scheme != "http" && url->scheme != "https") {
        throw Error("unsupported URL scheme '" + url->scheme + "'; expected an http(s) connect link");
    }
    if (!url->host || url->host->empty()) {
        throw Error("the connect link has no host");
    }
    std::optional<std::string> token;
    std::optional<std::string> api_key;
    for (const auto& [name, value] : http::form_decode_pairs(url->query.value_or(""))) {
        const std::string_view trimmed_value = trim_white_space(value);
        if (trimmed_value.empty()) {
            continue;
        }
        if ((name == "tolv_connect" || name == "token") && !token) {
            token = std::string(trimmed_value);
        } else if ((name == "tolv_api_key" || name == "key") && !api_key) {
            api_key = std::string(trimmed_value);
        }
    }
    if (token) {
        return ConnectToken{link_base_url(*url), std::move(*token)};
    }
    if (api_key) {
        return ConnectApiKey{link_base_url(*url), std::move(*api_key)};
    }
    throw Error("'" + shown +
                "' does not look like a Vantorel Orvane connect link (no tolv_connect/token or tolv_api_key/key "
                "parameter). Use --url and --api-key for a manual pair.");
}

std::string redeem_connect_token(std::string_view base_url, std::string_view token, const Env& env,
                                 std::shared_ptr<http::HttpTransport> transport) {
    const ApiClient client = transport ? build_api_client(std::string(base_url), "", env, std::move(transport))
                                       : build_api_client(std::string(base_url), "", env);
    return redeem_connect_token(client, token);
}

std::string redeem_connect_token(const ApiClient& client, std::string_view token) {
    const std::string_view base_url = client.base_url();
    Json body = Json::object();
    body["token"] = token;
    // A reply without the key is refused below in so many words.
    ApiResult result =
        client.try_post_json(kRedeemPath, body, kRedeemTimeoutSeconds, ReplyHolds::Secret, ReplyRead::Object);
    if (!result.ok()) {
        const ApiError& error = result.error();
        if (error.is_status(404) || error.is_status(405)) {
            throw Error(
                "This server does not support connect links (older server version). Run: tolv connect --url " +
                std::string(base_url) + " --api-key <KEY>");
        }
        if (error.is_status(410)) {
            throw Error(
                "This connect link has expired or was already used (connect links are single-use). Ask for a fresh "
                "link \u2014 on the server that is `tolv key --show-login`, or a new invite from the workspace \u2014 "
                "then run tolv connect again.");
        }
        if (error.is_status(429)) {
            throw Error(
                "The server is rate-limiting connect-link redemptions right now. Wait a minute, then try again with "
                "a fresh link.");
        }
        // A reply came that could not be read (cut short, say): the server may well have spent the
        // token and made a key that is now lost.
        if (error.kind() == ApiError::Kind::InvalidJson || error.kind() == ApiError::Kind::ResponseBody) {
            throw link_may_be_spent("the server's reply could not be read (" + error.chain() + ")");
        }
        // No answer to a request that went out (a time-out, a connection that ended under it): the
        // server may have spent the token all the same.
        if (error.kind() == ApiError::Kind::Transport && error.request_left()) {
            throw link_may_be_spent("no answer came from the server (" + error.chain() + ")");
        }
        // A server error, or a gateway's (502, 504), may come after the server spent the token: only
        // a refusal tells that it did not.
        if (error.kind() == ApiError::Kind::Status && error.status() >= 500) {
            throw link_may_be_spent("the server answered with an error (" + error.chain() + ")");
        }
        // A success that holds no object (an empty 200): the token may be spent as it was answered.
        if (error.kind() == ApiError::Kind::NoResult) {
            throw link_may_be_spent(std::string(kNoKeyInReply) + " (" + error.chain() + ")");
        }
        result.take();
    }
    const auto api_key = json_member_text(result.value(), "api_key");
    const std::string_view trimmed = api_key ? trim_white_space(*api_key) : std::string_view();
    if (trimmed.empty()) {
        throw link_may_be_spent(std::string(kNoKeyInReply));
    }
    return std::string(trimmed);
}

ServerWord ask_server_word(const ApiClient& client, unsigned timeout_seconds) {
    ServerWord word;
    Json health;
    try {
        health = client.get_json("/health", {}, timeout_seconds, ReplyRead::Object);
        if (!health_names_server(health)) {
            word.unnamed = health_names_no_server("/health");
        }
    } catch (const ApiError& error) {
        if (error.kind() != ApiError::Kind::NoResult) {
            throw;
        }
        word.unnamed = error.chain();
    }
    if (!word.unnamed.empty()) {
        // A box in between answers for the server, or a server gives its health on the details alone.
        word.details_asked = true;
        try {
            health = client.get_health(timeout_seconds);
        } catch (const Error&) {
            return word;
        }
        if (!health_names_server(health)) {
            return word;
        }
        word.unnamed.clear();
    }
    word.named = true;
    word.version = json_member_string(health, "version");
    word.service = json_member_string(health, "service");
    return word;
}

std::string health_names_no_server(std::string_view endpoint) {
    return std::string(endpoint) + " answered without naming the server: no status, version or service";
}

std::string mask_api_key(std::string_view key) {
    key = trim_white_space(key);
    if (key.size() < 12) {
        return std::string(kEllipsis);
    }
    // The tail starts on a character boundary, so a key outside ASCII never shows half a character;
    // a character takes at most four bytes, so stray continuation bytes never pull in the whole key.
    std::size_t tail = key.size() - 4;
    const std::size_t earliest = tail - 3;
    while (tail > earliest && (static_cast<unsigned char>(key[tail]) & 0xC0) == 0x80) {
        --tail;
    }
    const std::size_t underscore = key.substr(0, 9).rfind('_');
    std::string_view prefix = underscore == std::string_view::npos ? std::string_view() : key.substr(0, underscore + 1);
    // A short key with its underscore late would be shown whole, its word and its tail meeting: the word
    // is left out then.
    if (prefix.size() >= tail) {
        prefix = {};
    }
    std::string masked(prefix);
    masked += kEllipsis;
    masked += key.substr(tail);
    return masked;
}

}  // namespace tolv
