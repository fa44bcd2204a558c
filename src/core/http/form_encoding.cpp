/*
 * Converts between name/value pairs and query text. `form_decode_pairs` cuts the text at its
 * separators and runs each name and value through `percent_decode`; `append_query` goes the other
 * way through `form_urlencode`. Pairs written by the one read back unchanged through the other,
 * since "&", "=", "+" and "%" inside a name or value are escaped.
 */
#include "core/http/form_encoding.h"

namespace tolv::http {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

}  // namespace

bool is_hex_digit(char c) {
    return hex_value(c) >= 0;
}

std::string percent_decode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bound keeps both look-aheads inside the text, so a cut-off "%4" at the end is copied
        // as it is. "%41" gives 4 * 16 + 1 = 65, "A".
        if (text[i] == '%' && i + 2 < text.size() && is_hex_digit(text[i + 1]) && is_hex_digit(text[i + 2])) {
            decoded.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            decoded.push_back(text[i]);
        }
    }
    return decoded;
}

QueryPairs form_decode_pairs(std::string_view query) {
    QueryPairs pairs;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        std::string piece(query.substr(0, amp));
        // Moves on before the empty-piece `continue`, or "&&" would loop forever. The npos case
        // stands apart because npos + 1 wraps to 0 and would read the same query again.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (piece.empty()) {
            continue;
        }
        // Done before percent-decoding, so that an escaped plus survives: "a+b%2Bc" becomes "a
        // b+c".
        for (char& c : piece) {
            if (c == '+') {
                c = ' ';
            }
        }
        // Searched before decoding, so "%3D" in a name does not split the pair.
        const std::size_t equals = piece.find('=');
        if (equals == std::string::npos) {
            pairs.emplace_back(percent_decode(piece), std::string());
        } else {
            pairs.emplace_back(percent_decode(std::string_view(piece).substr(0, equals)),
                               percent_decode(std::string_view(piece).substr(equals + 1)));
        }
    }
    return pairs;
}

std::string form_urlencode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (char c : text) {
        // Unsigned, because a negative `char` shifted right would index outside `kHex`.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '*' || byte == '-' || byte == '.' || byte == '_') {
            encoded.push_back(c);
        } else if (byte == ' ') {
            encoded.push_back('+');
        } else {
            encoded.push_back('%');
            encoded.push_back(kHex[byte >> 4]);
            encoded.push_back(kHex[byte & 0x0F]);
        }
    }
    return encoded;
}

std::string append_query(std::string url, const QueryPairs& pairs) {
    if (pairs.empty()) {
        return url;
    }
    const auto question = url.find('?');
    if (question == std::string::npos) {
        // A URL already ending in its first "?" needs no separator.
        url.push_back('?');
    } else if (question + 1 != url.size()) {
        url.push_back('&');
    }
    bool first = true;
    for (const auto& [name, value] : pairs) {
        if (!first) {
            url.push_back('&');
        }
        first = false;
        url += form_urlencode(name);
        url.push_back('=');
        url += form_urlencode(value);
    }
    return url;
}

}  // namespace tolv::http
