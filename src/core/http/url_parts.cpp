/*
 * Splits URLs into their parts, notes where libcurl would find another host, and hides user info
 * in URLs meant for display. `read_authority` does the shared work: `parse_url_authority` hands
 * out its host and port as written, while `parse_url` goes on to normalise host, port and path.
 * Both return no value for a URL they reject. `mask_url_user_info` keeps a more lenient scan of
 * its own, because it also hides passwords in text that `read_authority` rejects.
 */
#include "core/http/url_parts.h"

#include "core/http/form_encoding.h"
#include "core/output/ascii_case.h"
#include "core/output/quoted_literal.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tolv::http {
namespace {

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Expects a lower-cased scheme. For these schemes "\" counts as "/", the number of slashes after
// the colon is free, the host is percent-decoded and an empty path becomes "/".
bool is_special(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp";
}

// URL parsers drop leading and trailing C0 controls and blanks.
std::string_view strip_c0(std::string_view text) {
    // The cast matters where `char` is signed: bytes from 0x80 up would be negative there and be
    // stripped as controls.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) {
        text.remove_suffix(1);
    }
    return text;
}


// The position of the colon that ends the scheme ("http:"), or npos when the text starts with none.
std::size_t scheme_colon(std::string_view text) {
    if (text.empty() || !is_alpha(text.front())) {
        return std::string_view::npos;
    }
    std::size_t colon = 0;
    while (colon < text.size() && (is_alpha(text[colon]) || is_digit(text[colon]) || text[colon] == '+' ||
                                   text[colon] == '-' || text[colon] == '.')) {
        ++colon;
    }
    return colon < text.size() && text[colon] == ':' ? colon : std::string_view::npos;
}

// The authority of `url` and the text after it (path, query and fragment).
std::optional<std::pair<UrlAuthority, std::string_view>> read_authority(std::string_view url) {
    const std::size_t colon = scheme_colon(url);
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    UrlAuthority result;
    result.scheme = ascii_lower(url.substr(0, colon));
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
    const std::size_t end = std::min(rest.find_first_of(special ? "/?#\\" : "/?#"), rest.size());
    std::string_view authority = rest.substr(0, end);
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        result.has_user_info = true;
        authority.remove_prefix(at + 1);
    }
    // libcurl does not end the authority at "\": for it, "http://127.0.0.1\@evil.example" carries the
    // user info "127.0.0.1\" and connects to evil.example. An "@" either reading puts in the authority
    // counts as user info.
    const std::string_view libcurl_authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t first_at = libcurl_authority.find('@'); first_at != std::string_view::npos) {
        result.has_user_info = true;
        const std::string_view host_and_port = libcurl_authority.substr(first_at + 1);
        std::size_t host_end = host_and_port.find(':');
        if (host_and_port.starts_with('[')) {
            // Colons inside brackets belong to the address, so the cut comes after "]". An
            // unclosed bracket leaves `libcurl_host` empty, which `is_loopback_host` answers with
            // false.
            const std::size_t close = host_and_port.find(']');
            host_end = close == std::string_view::npos ? 0 : close + 1;
        }
        result.libcurl_host = std::string(host_and_port.substr(0, host_end));
    }
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        // The brackets stay in the host: "[::1]:8080" gives "[::1]" and "8080". Anything other
        // than a colon right after the "]" rejects the URL.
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
    // An empty port passes. `normalize_port` relies on this check when it subtracts '0' from each
    // character; the range is tested only there.
    if (!std::all_of(result.port.begin(), result.port.end(), is_digit)) {
        return std::nullopt;
    }
    // `end` counts from the start of `rest`, before any user info was cut off, so the second part
    // begins with the delimiter itself or is empty.
    return std::pair{std::move(result), rest.substr(end)};
}

// The empty answer for other schemes never equals the digits `normalize_port` compares it with, so
// their ports are kept.
std::string_view default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") {
        return "80";
    }
    if (scheme == "https" || scheme == "wss") {
        return "443";
    }
    return scheme == "ftp" ? "21" : "";
}

// The host as the URL Standard keeps it: percent-decoded and lower-cased; none when it holds a
// character no host may hold or a byte outside ASCII (IDNA mapping is not done here).
std::optional<std::string> normalize_host(std::string_view written, bool special) {
    // A bracketed host is checked by its characters only; the address is not parsed. A zone such
    // as "%25lo" fails on its "%".
    if (written.starts_with('[')) {
        std::string host;
        for (char c : written) {
            if (!(is_hex_digit(c) || c == ':' || c == '.' || c == '[' || c == ']')) {
                return std::nullopt;
            }
            host.push_back(ascii_lower(c));
        }
        return host;
    }
    // Decoded before the character test, so an escaped delimiter such as "%2F" is caught as "/".
    // Decoding runs once: "%2541" becomes "%41", and the "%" left over rejects the host. Other
    // schemes keep their escapes as written.
    const std::string host = special ? percent_decode(written) : std::string(written);
    std::string lowered;
    for (char c : host) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || std::string_view("#/:<>?@[\\]^|").find(c) != std::string_view::npos ||
            (special && c == '%')) {
            return std::nullopt;
        }
        lowered.push_back(ascii_lower(c));
    }
    return lowered;
}

// Digits without leading zeros, empty for the scheme's default; none past 65535.
std::optional<std::string> normalize_port(std::string_view written, std::string_view scheme) {
    if (written.empty()) {
        return std::string();
    }
    unsigned long value = 0;
    for (char c : written) {
        value = value * 10 + static_cast<unsigned long>(c - '0');
        // Testing after each digit keeps `value` at 655359 or less, so a port of any length cannot
        // overflow it.
        if (value > 65535) {
            return std::nullopt;
        }
    }
    // Going through the number drops leading zeros: "0080" becomes "80", which for "http" is the
    // default and comes back empty.
    std::string port = std::to_string(value);
    return port == default_port(scheme) ? std::string() : port;
}

// Bytes a URL path may not carry raw (controls, blanks, quotes, angle brackets, backquotes, braces and
// every byte outside ASCII) written "%XX".
std::string encode_path_bytes(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        // "%" is not in the set, so escapes already present are not escaped again: "a b%20"
        // becomes "a%20b%20".
        if (byte <= 0x20 || byte >= 0x7F || std::string_view("\"<>`{}").find(c) != std::string_view::npos) {
            encoded.push_back('%');
            encoded.push_back(kHex[byte >> 4]);
            encoded.push_back(kHex[byte & 0x0F]);
        } else {
            encoded.push_back(c);
        }
    }
    return encoded;
}

bool is_dot_segment(std::string_view segment) {
    return segment == "." || segment == "%2e" || segment == "%2E";
}

bool is_double_dot_segment(std::string_view segment) {
    // The shortest spelling is ".." and the longest "%2e%2e"; other lengths are turned away before
    // the lower-cased copy is made.
    if (segment.size() < 2 || segment.size() > 6) {
        return false;
    }
    const std::string lowered = ascii_lower(segment);
    return lowered == ".." || lowered == ".%2e" || lowered == "%2e." || lowered == "%2e%2e";
}

// A path that starts with "/" with its "." and ".." segments resolved; ".." never climbs above the root.
std::string resolve_dot_segments(std::string_view path) {
    std::vector<std::string_view> segments;
    // Starts behind the leading "/", which the caller guarantees. The segments are views into
    // `path`, joined into a new string at the end.
    std::size_t start = 1;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string_view segment = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        const bool last = slash == std::string_view::npos;
        if (is_double_dot_segment(segment)) {
            if (!segments.empty()) {
                segments.pop_back();
            }
            // A dot segment at the end leaves an empty segment so that the trailing slash
            // survives: "/a/b/.." becomes "/a/", and "/a/.." becomes "/". In the middle nothing is
            // added: "/a/b/../c" becomes "/a/c".
            if (last) {
                segments.emplace_back();
            }
        } else if (is_dot_segment(segment)) {
            if (last) {
                segments.emplace_back();
            }
        } else {
            segments.push_back(segment);
        }
        if (last) {
            break;
        }
        start = slash + 1;
    }
    std::string resolved;
    for (const auto segment : segments) {
        resolved.push_back('/');
        resolved.append(segment);
    }
    return resolved.empty() ? "/" : resolved;
}

}  // namespace

// Unlike `parse_url`, keeps tabs and line breaks inside the text and does not decode or lower-case
// the host.
std::optional<UrlAuthority> parse_url_authority(std::string_view url) {
    auto read = read_authority(strip_c0(url));
    if (!read) {
        return std::nullopt;
    }
    return std::move(read->first);
}

std::optional<ParsedUrl> parse_url(std::string_view url) {
    std::string cleaned;
    for (char c : strip_c0(url)) {
        // Removed throughout the text before anything is searched, so a line break inside the
        // scheme or host does not change how the URL is split.
        if (c != '\t' && c != '\n' && c != '\r') {
            cleaned.push_back(c);
        }
    }
    const std::string_view text = cleaned;
    const std::size_t colon = scheme_colon(text);
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    ParsedUrl result;
    result.scheme = ascii_lower(text.substr(0, colon));
    const bool special = is_special(result.scheme);
    std::string_view rest = text.substr(colon + 1);
    // Without "//", a scheme such as "mailto" has no authority: host and port stay unset and
    // everything after the colon goes on as path, query and fragment.
    if (special || rest.starts_with("//")) {
        auto read = read_authority(text);
        if (!read) {
            return std::nullopt;
        }
        auto host = normalize_host(read->first.host, special);
        auto port = normalize_port(read->first.port, result.scheme);
        if (!host || !port) {
            return std::nullopt;
        }
        result.has_user_info = read->first.has_user_info;
        result.host = std::move(*host);
        result.port = std::move(*port);
        rest = read->second;
    }
    // The fragment is cut first because a "?" after "#" belongs to it: "/a#b?c" has the fragment
    // "b?c" and no query.
    const std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        result.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    const std::size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        result.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    std::string path(rest);
    if (special) {
        // Runs after query and fragment are cut off, so their backslashes stay, and before the dot
        // segments are resolved, so that "\a\..\b" becomes "/b".
        std::replace(path.begin(), path.end(), '\\', '/');
        if (path.empty()) {
            path = "/";
        }
    }
    path = encode_path_bytes(path);
    // A path without a leading "/", as in "mailto:a/../b", is kept unresolved;
    // `resolve_dot_segments` would drop its first character.
    result.path = path.starts_with('/') ? resolve_dot_segments(path) : path;
    return result;
}

std::string mask_url_user_info(std::string_view url) {
    std::size_t start = 0;
    while (start < url.size() && static_cast<unsigned char>(url[start]) <= 0x20) {
        ++start;
    }
    const std::size_t scheme_length = scheme_colon(url.substr(start));
    // In "user:pw@host" the user name looks like a scheme. It is neither special nor followed by
    // "//", so `start` stays in front of it and the name is hidden with the password.
    if (scheme_length != std::string_view::npos) {
        const std::size_t after = start + scheme_length + 1;
        if (is_special(ascii_lower(url.substr(start, scheme_length)))) {
            start = std::min(url.find_first_not_of("/\\", after), url.size());
        } else if (url.substr(after, 2) == "//") {
            start = after + 2;
        }
    }
    // Otherwise "user:pw@host" is read by HTTP clients as a host with user info: the text starts with
    // the authority.
    const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
    // "\" does not end the authority here, even for "http", so that user info holding one is
    // hidden up to its "@".
    const std::string_view authority = url.substr(start, end - start);
    // The last "@" is taken, so a password that itself holds an "@" is hidden whole.
    std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) {
        // A password holding '/', '?' or '#' ends the authority early for a URL parser
        // ("user:p#w@host"), though the user meant it as user info: a colon followed by what is no
        // port number shows it, and everything up to the next '@' is hidden.
        const std::size_t host_end = authority.starts_with('[') ? authority.find(']') : 0;
        // For a bracketed host the search starts at the "]", so that the colons of an IPv6 address
        // are not taken for the start of a password.
        const std::size_t colon =
            host_end == std::string_view::npos ? std::string_view::npos : authority.find(':', host_end);
        const std::size_t next_at = url.find('@', end);
        if (colon == std::string_view::npos || next_at == std::string_view::npos ||
            std::all_of(authority.begin() + static_cast<std::ptrdiff_t>(colon) + 1, authority.end(), is_digit)) {
            return std::string(url);
        }
        at = next_at - start;
    }
    // The "@" is kept, which shows that user info was there.
    return std::string(url.substr(0, start)) + "***" + std::string(url.substr(start + at));
}

std::string url_in_line(std::string_view url) {
    // Masking comes first, while the delimiters it searches for are still as written.
    return one_line_field(mask_url_user_info(url));
}

}  // namespace tolv::http
