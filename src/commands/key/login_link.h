// The web-app login link that `tolv key` prints, and its QR code drawn in the terminal.
#pragma once

#include <string>
#include <string_view>

namespace tolv {

class TextOut;

// The web app's address for an API base URL: trimmed, trailing "/" removed, then one "/remote-api"
// suffix removed.
std::string web_app_base_url(std::string_view api_base_url);
// "{web app}/app?tolv_api_key={key}", the key written with `encode_path_segment`.
std::string api_key_login_url(std::string_view api_base_url, std::string_view api_key);
// "{web app}/app?tolv_connect={token}", the token written with `encode_path_segment`.
std::string connect_token_login_url(std::string_view api_base_url, std::string_view token);

// The link's QR code (level M, smallest version, a quiet zone of four modules) as text, two module
// rows per line: " ", "▀", "▄" and "█" for light and dark halves; lines joined by "\n", none after the
// last. Fails with "could not render QR payload: {reason}" ("data too long" past version 40).
std::string render_login_qr(std::string_view link);
// The code and a line break on `out`; nothing when it fails.
void print_login_qr(TextOut& out, std::string_view link);

}  // namespace tolv
