#include "core/http/loopback.h"

#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "core/http/url_parts.h"
#include "core/output/ascii_case.h"

namespace tolv {
namespace {

// A dotted quad of four decimal octets (no leading zeros, each at most 255); the first octet or -1.
int ipv4_first_octet(std::string_view text) {
    int first = -1;
    int parts = 0;
    std::size_t pos = 0;
    while (true) {
        std::size_t digits = 0;
        int value = 0;
        while (pos + digits < text.size() && text[pos + digits] >= '0' && text[pos + digits] <= '9') {
            value = value * 10 + (text[pos + digits] - '0');
            ++digits;
            if (digits > 3) {
                return -1;
            }
        }
        if (digits == 0 || value > 255 || (digits > 1 && text[pos] == '0')) {
            return -1;
        }
        if (parts == 0) {
            first = value;
        }
        ++parts;
        pos += digits;
        if (pos == text.size()) {
            break;
        }
        if (text[pos] != '.' || parts == 4) {
            return -1;
        }
        ++pos;
    }
    return parts == 4 ? first : -1;
}

bool is_ipv6_loopback(const std::string& text) {
    in6_addr address{};
    if (inet_pton(AF_INET6, text.c_str(), &address) != 1) {
        return false;
    }
    return std::memcmp(&address, &in6addr_loopback, sizeof address) == 0;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

bool is_loopback_host(std::string_view host) {
    while (!host.empty() && is_blank(host.front())) {
        host.remove_prefix(1);
    }
    while (!host.empty() && is_blank(host.back())) {
        host.remove_suffix(1);
    }
    while (!host.empty() && host.front() == '[') {
        host.remove_prefix(1);
    }
    while (!host.empty() && host.back() == ']') {
        host.remove_suffix(1);
    }
    while (!host.empty() && host.back() == '.') {
        host.remove_suffix(1);
    }
    if (host.empty()) {
        return false;
    }
    const std::string lower = ascii_lower(host);
    constexpr std::string_view kSuffix = ".localhost";
    if (lower == "localhost" ||
        (lower.size() > kSuffix.size() && lower.compare(lower.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)) {
        return true;
    }
    if (ipv4_first_octet(lower) == 127) {
        return true;
    }
    return is_ipv6_loopback(lower);
}

bool is_loopback_url(std::string_view url) {
    auto authority = http::parse_url_authority(url);
    if (!authority || authority->host.empty() || !is_loopback_host(authority->host)) {
        return false;
    }
    // User info is not the host; but where libcurl parts it from the host otherwise than a URL parser
    // does, the host it connects to must be this machine as well.
    return !authority->has_user_info || is_loopback_host(authority->libcurl_host);
}

}  // namespace tolv
