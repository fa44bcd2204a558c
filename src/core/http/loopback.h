// Whether a URL names this machine. Decided by parsing the URL, never by comparing text prefixes, so
// "http://127.0.0.1.example.com" and "http://localhost@example.com" are not taken for a local server,
// while "http://user:pw@127.0.0.1" is one: user info is not the host.
#pragma once

#include <string_view>

namespace tolv {

// True when the URL parses and its host, the one after any user info (brackets, surrounding blanks
// and trailing dots removed, ASCII letters lower-cased), is "localhost", a name ending in
// ".localhost", an IPv4 address in 127.0.0.0/8 or the IPv6 address ::1 (an IPv4-mapped form is not
// loopback). Where the user info can be read to end at another "@" (libcurl takes the first, a URL
// parser the last, and only one of them ends the authority at "\"), the host of each reading must be.
bool is_loopback_url(std::string_view url);

// The host test alone, on a host text as it appears in a URL.
bool is_loopback_host(std::string_view host);

}  // namespace tolv
