// Any JSON value as one line of text, for messages and table cells.
#pragma once

#include <string>
#include <string_view>

#include "core/output/json_output.h"

namespace tolv {

// The compact JSON text of any value, a string with its quotes ("\"a\"", "[1,2]").
std::string compact_json_text(const Json& value);
// A JSON string as its own characters (no quotes, no escapes); any other value as its compact JSON
// text ("null", "true", "0.5", "[1,\"a\"]").
std::string json_value_to_text(const Json& value);

// The JSON escape of `text` as the compact writer makes it, without the quotes: the quote, the
// backslash and the controls escaped, everything else (UTF-8 included) as it is. `sink` takes the
// pieces in order.
template <class Sink>
void escape_json_text(std::string_view text, Sink&& sink) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\') {
            continue;
        }
        sink(text.substr(run, i - run));
        run = i + 1;
        switch (byte) {
            case '"': sink("\\\""); break;
            case '\\': sink("\\\\"); break;
            case '\b': sink("\\b"); break;
            case '\f': sink("\\f"); break;
            case '\n': sink("\\n"); break;
            case '\r': sink("\\r"); break;
            case '\t': sink("\\t"); break;
            default: {
                const char escape[6] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
                sink(std::string_view(escape, 6));
            }
        }
    }
    sink(text.substr(run));
}

// Appends the compact JSON text of the string `text`, quotes included: the same bytes as
// compact_json_text of a JSON string holding it (ill-formed UTF-8 replaced as that replaces it).
void append_json_string(std::string& out, std::string_view text);

}  // namespace tolv
