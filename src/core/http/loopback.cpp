#include "core/http/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/http/form_encoding.h"
#include "core/http/url_parts.h"
#include "core/output/ascii_case.h"

namespace tolv {
namespace {

// The value of `c` as a digit of `base` (8, 10 or 16), or -1.
int digit_value(char c, unsigned base) {
    int value = -1;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

// The first byte of an IPv4 address written as the resolver and libcurl take one: one to four numbers
// between dots, each decimal, octal after a leading "0" or hexadecimal after "0x", the last filling
// the bytes left ("127.1" is 127.0.0.1, "0177.0.0.1" too, "0127.0.0.1" is 87.0.0.1); -1 for a text
// that is no such address, which is then looked up as a name.
int ipv4_first_byte(std::string_view text) {
    std::uint64_t parts[4] = {};
    std::size_t count = 0;
    std::size_t pos = 0;
    while (true) {
        if (pos == text.size() || text[pos] < '0' || text[pos] > '9') {
            return -1;
        }
        unsigned base = 10;
        if (text[pos] == '0') {
            base = 8;
            if (pos + 1 < text.size() && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
                base = 16;
                pos += 2;
            }
        }
        std::uint64_t value = 0;
        std::size_t digits = 0;
        for (int digit = 0; pos < text.size() && (digit = digit_value(text[pos], base)) >= 0; ++pos, ++digits) {
            value = value * base + static_cast<unsigned>(digit);
            if (value > 0xFFFFFFFFu) {
                return -1;
            }
        }
        if (digits == 0) {
            return -1;  // "0x" with no digit after it
        }
        parts[count++] = value;
        if (pos == text.size()) {
            break;
        }
        if (text[pos] != '.' || count == 4) {
            return -1;
        }
        ++pos;
    }
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (parts[i] > 0xFF) {
            return -1;
        }
    }
    const unsigned last_bits = 8 * static_cast<unsigned>(5 - count);
    if (parts[count - 1] >> last_bits != 0) {
        return -1;
    }
    return count == 1 ? static_cast<int>(parts[0] >> 24) : static_cast<int>(parts[0]);
}

bool is_ipv6_loopback(std::string_view text) {
    // A zone ("%25lo", or "%lo" as libcurl takes it too) names an interface, not another address.
    const std::string address(text.substr(0, text.find('%')));
    in6_addr parsed{};
    return inet_pton(AF_INET6, address.c_str(), &parsed) == 1 &&
           std::memcmp(&parsed, &in6addr_loopback, sizeof parsed) == 0;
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
    if (host.find(':') != std::string_view::npos) {
        return is_ipv6_loopback(host);
    }
    // libcurl decodes the host before it looks it up. (A name outside ASCII it refuses: it would map
    // one to the name looked up only under a UTF-8 locale, which the program never takes.)
    const std::string name = http::percent_decode(host);
    std::string_view text = name;
    while (!text.empty() && text.back() == '.') {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return false;
    }
    const std::string lower = ascii_lower(text);
    constexpr std::string_view kSuffix = ".localhost";
    return lower == "localhost" || (lower.size() > kSuffix.size() && lower.ends_with(kSuffix)) ||
           ipv4_first_byte(lower) == 127;
}

bool is_loopback_url(std::string_view url) {
    // libcurl reads a URL up to its first NUL: such a text names no one host (the transport refuses it).
    if (url.find('\0') != std::string_view::npos) {
        return false;
    }
    auto authority = http::parse_url_authority(url);
    if (!authority || authority->host.empty() || !is_loopback_host(authority->host)) {
        return false;
    }
    // User info is not the host; but where libcurl parts it from the host otherwise than a URL parser
    // does, the host it connects to must be this machine as well.
    return !authority->has_user_info || is_loopback_host(authority->libcurl_host);
}

bool is_loopback_address(const sockaddr* address, std::size_t length) {
    if (address == nullptr) {
        return false;
    }
    if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
        sockaddr_in v4{};
        std::memcpy(&v4, address, sizeof v4);
        return ntohl(v4.sin_addr.s_addr) >> 24 == 127;
    }
    if (address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
        sockaddr_in6 v6{};
        std::memcpy(&v6, address, sizeof v6);
        return std::memcmp(&v6.sin6_addr, &in6addr_loopback, sizeof v6.sin6_addr) == 0;
    }
    return false;
}

}  // namespace tolv
