// Query strings written by the application/x-www-form-urlencoded rules of the URL Standard.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolv::http {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// ASCII letters, digits and "*-._" stay; a blank becomes "+"; every other byte "%" and two upper-case
// hex digits.
std::string form_urlencode(std::string_view text);

bool is_hex_digit(char c);

// "%XX" read as the byte it stands for; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// A query read as form-encoded pairs in order: split at "&" (empty pieces skipped), each at its first
// "=" (none: the value is empty), "+" read as a blank and "%XX" as a byte; a "%" not followed by two
// hex digits stays as it is.
QueryPairs form_decode_pairs(std::string_view query);

// `url` with the pairs appended to its query in order ("?" or "&" as needed); unchanged when `pairs` is
// empty.
std::string append_query(std::string url, const QueryPairs& pairs);

}  // namespace tolv::http
