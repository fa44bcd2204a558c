/*
 * Writes a JSON object as compact text cut in two at one member, so that a caller can send that
 * member's value between the halves.
 */
#include "core/api/request_body.h"

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/json/json_string_lists.h"

namespace tolv {

std::pair<std::string, std::string> split_body_around(const Json& body, std::string_view key, char open, char close) {
    std::pair<std::string, std::string> sides;
    std::string* side = &sides.first;
    *side += '{';
    bool first = true;
    bool found = false;
    for (const auto& [name, value] : body.items()) {
        if (!first) {
            *side += ',';
        }
        first = false;
        *side += compact_json_text(Json(name));
        *side += ':';
        if (name == key && !found) {
            found = true;
            *side += open;
            // The member's own value is left out: {"a":1,"items":[],"b":2} split at "items" with
            // '[' and ']' gives {"a":1,"items":[ and ],"b":2}.
            side = &sides.second;
            *side += close;
        } else {
            *side += compact_json_text(value);
        }
    }
    *side += '}';
    if (!found) {
        throw Error("the request body has no member " + std::string(key));
    }
    return sides;
}

}  // namespace tolv
