// Connect links: the login link or workspace URL a person pastes into `tolv connect`, the trade of a
// one-time connect token for an API key, what proves the server and the key that a connection holds,
// and the masked form in which reports show a key.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/output/json_output.h"

namespace tolv {

class ApiClient;
class Env;

namespace http {
class HttpTransport;
}

// A one-time token still to be redeemed at `base_url`.
struct ConnectToken {
    std::string base_url;  // never ends with "/"
    std::string token;     // trimmed, never empty

    bool operator==(const ConnectToken&) const = default;
};

// An API key usable as it is.
struct ConnectApiKey {
    std::string base_url;  // never ends with "/"
    std::string api_key;   // trimmed, never empty

    bool operator==(const ConnectApiKey&) const = default;
};

using ConnectLink = std::variant<ConnectToken, ConnectApiKey>;

// How a refusal quotes a link: as it was given, its user info masked; or, for a link handed over out
// of sight (on standard input), as a key is shown (`mask_api_key`): it may carry a key, or be one.
enum class LinkQuoted { AsGiven, Masked };

// An http(s) link whose path may end in "/app" or "/connect" (after an optional "/remote-api") and
// whose query carries "tolv_connect" (or "token") or "tolv_api_key" (or "key"); a token wins over a
// key. Fails with a message for people: empty, not a URL, a desktop deep link, another scheme, no
// host, no credential; a message that quotes the link quotes it as `quoted` says.
ConnectLink parse_connect_link(std::string_view link, LinkQuoted quoted = LinkQuoted::AsGiven);

// What to do once a one-time link is spent and its key was lost.
inline constexpr std::string_view kConnectLinkSingleUse =
    "Connect links are single-use: ask for a fresh link \u2014 on the server that is `tolv key --show-login`, or a "
    "new invite from the workspace \u2014 then run tolv connect again.";

// POST /api/remote-access/redeem-connect-token {"token": token} at `base_url`, with no key headers
// and a 20-second timeout; the trimmed api_key of the reply. An old server (404/405), a used or
// expired link (410) and rate limiting (429) fail with advice; a reply that came but could not be read,
// no reply to a request that went out (a time-out, a connection ended under it), a server's or
// gateway's error (5xx) and a success without the key (an empty 200 included) fail saying the link may
// have been used (the reply is never quoted: it may hold the key); other failures are the request's own
// error. `transport`: none means the process's HTTP stack.
std::string redeem_connect_token(std::string_view base_url, std::string_view token, const Env& env,
                                 std::shared_ptr<http::HttpTransport> transport = nullptr);
// The same through a client of the caller's, made for the link's base URL with no key: the token is
// the only credential the request carries.
std::string redeem_connect_token(const ApiClient& client, std::string_view token);

// What `connect` and `doctor` take as the server's own word. What sits between tolv and the server (a
// proxy, a gateway, a login portal) may answer 200 with {} or an empty body for it: the server is
// called reachable only where a health reply names it (`health_names_server`), and the key's probe is
// then read as the server's answer, whatever its body.

// The path of the key's probe: the least a key must be good for.
inline constexpr std::string_view kKeyProbePath = "/threads?limit=1";

// What the server said of itself when asked for its health.
struct ServerWord {
    // A health reply named the server: GET /health's, or, where that one named nothing, the reply of
    // GET /health/details (or of /health again, where the details answer 404 or 405).
    bool named = false;
    // That reply's "version" and "service" when they are strings.
    std::optional<std::string> version;
    std::optional<std::string> service;
    // The details were asked already: the later look for a missing version asks nothing more.
    bool details_asked = false;
    // Where nothing named the server: what GET /health answered, for the report.
    std::string unnamed;
};

// GET /health with `timeout_seconds`. A 2xx reply that names nothing (an empty or blank body, a body
// that is no JSON object, an object holding no health member) is judged by the server's details before
// the server counts as named; a failure of the details is no verdict. Any other failure of /health is
// thrown as it came.
ServerWord ask_server_word(const ApiClient& client, unsigned timeout_seconds);

// Why a health reply that names nothing is taken for nothing: "{endpoint} answered without naming the
// server: no status, version or service".
std::string health_names_no_server(std::string_view endpoint);

// A key as reports show it: "…" for a trimmed key under 12 bytes, else its "word_" prefix (the text
// up to the last "_" within the first 9 bytes, if any), "…" and its last four bytes.
std::string mask_api_key(std::string_view key);

}  // namespace tolv
