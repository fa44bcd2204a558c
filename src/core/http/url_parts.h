// Just enough URL parsing to tell which host a URL names, the way an HTTP client would connect to it:
// the scheme, whether user info is present, the host text and the port text.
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
};

// The authority of an absolute URL with a "//" part ("scheme://user@host:port/..."); none for a text
// that is not such a URL. Special schemes (http, https, ws, wss, ftp) accept any run of "/" and "\"
// after the colon, as browsers and HTTP clients do.
std::optional<UrlAuthority> parse_url_authority(std::string_view url);

// `url` with its user info replaced by "***" ("http://user:pw@host/x" becomes "http://***@host/x"),
// for any message that shows a URL. The authority is taken as widely as any reader would take it (up
// to the first "/", "?" or "#", backslashes included, and from the start of a text without "//"), so
// no reading leaves a password visible. A URL without user info is returned as it is.
std::string mask_url_user_info(std::string_view url);

}  // namespace tolv::http
