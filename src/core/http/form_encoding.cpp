#include "core/http/form_encoding.h"

namespace tolv::http {

std::string form_urlencode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (char c : text) {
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
