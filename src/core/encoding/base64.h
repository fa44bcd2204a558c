// Base64 of RFC 4648 in its standard alphabet (A-Z, a-z, 0-9, "+", "/") with "=" padding: the form
// file contents travel in inside the server's JSON.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolv {

std::string encode_base64(std::string_view bytes);

// The bytes of a canonical encoding, none for anything else: a length that is not a multiple of 4, a
// byte outside the alphabet (white space and line breaks included), padding anywhere but at the end
// or more than two of it, or unused bits left set before the padding.
std::optional<std::string> decode_base64_strict(std::string_view text);

}  // namespace tolv
