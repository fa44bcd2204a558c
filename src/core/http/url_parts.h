// URL parsing: which host a URL names, the way an HTTP client would connect to it (the scheme, whether
// user info is present, the host text and the port text), and the whole of a URL a person pasted (its
// normalised host and port, path and query).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolv::http {

struct UrlAuthority {
    std::string scheme;  // lower-cased
    bool has_user_info = false;
    std::string host;  // as written, brackets of an IPv6 literal included; may be empty
    std::string port;  // as written, empty when absent
    // With user info, the host as libcurl reads it: for libcurl the authority ends only at "/", "?" or
    // "#" (not at "\") and the user info at the first "@" (a URL parser takes the last), so the two
    // may differ ("http://127.0.0.1\@evil.example" connects to evil.example). Port left out.
    std::string libcurl_host;
};

// The authority of an absolute URL with a "//" part ("scheme://user@host:port/..."); none for a text
// that is not such a URL. Special schemes (http, https, ws, wss, ftp) accept any run of "/" and "\"
// after the colon, as browsers and HTTP clients do.
std::optional<UrlAuthority> parse_url_authority(std::string_view url);

// An absolute URL split the way the URL Standard reads it.
struct ParsedUrl {
    std::string scheme;  // lower-cased
    bool has_user_info = false;
    // Lower-cased, percent-decoded, brackets of an IPv6 literal kept; none when the URL has no "//"
    // authority ("mailto:x"); empty for "http:///" style texts.
    std::optional<std::string> host;
    // Digits without leading zeros; empty when absent or the scheme's default (http 80, https 443, ws 80,
    // wss 443, ftp 21).
    std::string port;
    // Percent-encoded: bytes a URL may not carry raw are written "%XX", existing escapes stay. For special
    // schemes "\" counts as "/", "." and ".." segments are resolved and an empty path is "/".
    std::string path;
    std::optional<std::string> query;  // after "?", as written
    std::optional<std::string> fragment;
};

// None for a text that is not an absolute URL: no scheme, a special scheme without "//", a port that is not a number up to 65535, or a host with a
// character no host may hold. Hosts outside ASCII are refused too (no IDNA mapping is done). Blanks
// and controls around the text and tabs and line breaks inside it are dropped, as browsers do.
std::optional<ParsedUrl> parse_url(std::string_view url);

// `url` with its user info replaced by "***" ("http://user:pw@host/x" becomes "http://***@host/x"),
// for any message that shows a URL. The authority is taken as widely as any reader would take it (up
// to the first "/", "?" or "#", backslashes included, and from the start of a text without "//"), so
// no reading leaves a password visible. A URL without user info is returned as it is.
std::string mask_url_user_info(std::string_view url);

// `url` placed inside one line of a message or a report: `mask_url_user_info` of it, written as a
// quoted literal where it holds a control character (`one_line_field`), so that a line break in an
// address read from the environment or config.json neither splits the line nor goes unseen.
std::string url_in_line(std::string_view url);

}  // namespace tolv::http
