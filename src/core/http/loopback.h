// Whether a URL names this machine. Decided by parsing the URL, never by comparing text prefixes, so
// "http://127.0.0.1.example.com" and "http://localhost@example.com" are not taken for a local server,
// while "http://user:pw@127.0.0.1" is one: user info is not the host. The host is read as the
// transport reads it to connect, so that whatever judges an address (the proxy decision, the
// "HTTPS unless loopback" rule, a local server's mode) and the connection agree; and the transport
// connects a host so judged only to loopback addresses (`is_loopback_address`).
#pragma once

#include <cstddef>
#include <string_view>

struct sockaddr;

namespace tolv {

// True when the URL parses and its host, the one after any user info, read as the transport reads it
// (surrounding blanks and brackets removed; "%XX" decoded; a zone "%25..." of an IPv6 address left
// out; trailing dots removed, ASCII letters lower-cased), is "localhost", a name ending in
// ".localhost", an IPv4 address in 127.0.0.0/8 in any form the resolver takes ("127.1", "0x7f.0.0.1")
// or the IPv6 address ::1 (an IPv4-mapped form is not loopback). Where the user info can be read to
// end at another "@" (libcurl takes the first, a URL parser the last, and only one of them ends the
// authority at "\"), the host of each reading must be. A URL holding a NUL byte is none.
bool is_loopback_url(std::string_view url);

// The host test alone, on a host text as it appears in a URL.
bool is_loopback_host(std::string_view host);

// Whether a socket address of `length` bytes is a loopback address of this machine: IPv4
// 127.0.0.0/8 or IPv6 ::1 (an IPv4-mapped form is not).
bool is_loopback_address(const sockaddr* address, std::size_t length);

}  // namespace tolv
