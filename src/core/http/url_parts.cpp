#include "core/http/url_parts.h"

#include <algorithm>

namespace tolv::http {
namespace {

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_special(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp";
}

// URL parsers drop leading and trailing C0 controls and blanks.
std::string_view strip_c0(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::optional<UrlAuthority> parse_url_authority(std::string_view url) {
    url = strip_c0(url);
    if (url.empty() || !is_alpha(url.front())) {
        return std::nullopt;
    }
    std::size_t colon = 0;
    while (colon < url.size() && (is_alpha(url[colon]) || is_digit(url[colon]) || url[colon] == '+' ||
                                  url[colon] == '-' || url[colon] == '.')) {
        ++colon;
    }
    if (colon == url.size() || url[colon] != ':') {
        return std::nullopt;
    }
    UrlAuthority result;
    for (char c : url.substr(0, colon)) {
        result.scheme.push_back(ascii_lower(c));
    }
    const bool special = is_special(result.scheme);
    std::string_view rest = url.substr(colon + 1);
    if (special) {
        const std::size_t slashes = rest.find_first_not_of("/\\");
        if (slashes == 0) {
            return std::nullopt;
        }
        rest.remove_prefix(std::min(slashes, rest.size()));
    } else {
        if (rest.substr(0, 2) != "//") {
            return std::nullopt;
        }
        rest.remove_prefix(2);
    }
    const std::size_t end = rest.find_first_of(special ? "/?#\\" : "/?#");
    std::string_view authority = rest.substr(0, end);
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        result.has_user_info = true;
        authority.remove_prefix(at + 1);
    }
    // libcurl does not end the authority at "\": for it, "http://127.0.0.1\@evil.example" carries the
    // user info "127.0.0.1\" and connects to evil.example. An "@" either reading puts in the authority
    // counts as user info.
    if (rest.substr(0, rest.find_first_of("/?#")).find('@') != std::string_view::npos) {
        result.has_user_info = true;
    }
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        result.host = std::string(authority.substr(0, close + 1));
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                return std::nullopt;
            }
            result.port = std::string(after.substr(1));
        }
    } else {
        const std::size_t port_colon = authority.find(':');
        result.host = std::string(authority.substr(0, port_colon));
        if (port_colon != std::string_view::npos) {
            result.port = std::string(authority.substr(port_colon + 1));
        }
    }
    if (!std::all_of(result.port.begin(), result.port.end(), is_digit)) {
        return std::nullopt;
    }
    return result;
}

std::string mask_url_user_info(std::string_view url) {
    std::size_t start = 0;
    while (start < url.size() && static_cast<unsigned char>(url[start]) <= 0x20) {
        ++start;
    }
    std::size_t colon = start;
    if (colon < url.size() && is_alpha(url[colon])) {
        while (colon < url.size() && (is_alpha(url[colon]) || is_digit(url[colon]) || url[colon] == '+' ||
                                      url[colon] == '-' || url[colon] == '.')) {
            ++colon;
        }
        if (colon < url.size() && url[colon] == ':') {
            std::string scheme;
            for (char c : url.substr(start, colon - start)) {
                scheme.push_back(ascii_lower(c));
            }
            const std::size_t after = colon + 1;
            if (is_special(scheme)) {
                start = std::min(url.find_first_not_of("/\\", after), url.size());
            } else if (url.substr(after, 2) == "//") {
                start = after + 2;
            }
            // Otherwise "user:pw@host" is read by HTTP clients as a host with user info: the text
            // starts with the authority.
        }
    }
    const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
    const std::string_view authority = url.substr(start, end - start);
    std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) {
        // A password holding '/', '?' or '#' ends the authority early for a URL parser
        // ("user:p#w@host"), though the user meant it as user info: a colon followed by what is no
        // port number shows it, and everything up to the next '@' is hidden.
        const std::size_t host_end = authority.starts_with('[') ? authority.find(']') : 0;
        const std::size_t colon =
            host_end == std::string_view::npos ? std::string_view::npos : authority.find(':', host_end);
        const std::size_t next_at = url.find('@', end);
        if (colon == std::string_view::npos || next_at == std::string_view::npos ||
            std::all_of(authority.begin() + static_cast<std::ptrdiff_t>(colon) + 1, authority.end(), is_digit)) {
            return std::string(url);
        }
        at = next_at - start;
    }
    return std::string(url.substr(0, start)) + "***" + std::string(url.substr(start + at));
}

}  // namespace tolv::http
