#include "core/json/bounded_json.h"

#include <nlohmann/json.hpp>

namespace tolv {

bool json_depth_within_bound(std::string_view text) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"': in_string = true; break;
            case '[':
            case '{':
                if (++depth > kMaxJsonDepth) {
                    return false;
                }
                break;
            case ']':
            case '}':
                if (depth > 0) {
                    --depth;
                }
                break;
            default: break;
        }
    }
    return true;
}

Json parse_outside_json(std::string_view text) {
    if (!json_depth_within_bound(text)) {
        throw Error("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    }
    try {
        return Json::parse(text);
    } catch (const Json::exception& error) {
        throw Error(error.what());
    }
}

std::optional<Json> try_parse_outside_json(std::string_view text) {
    if (!json_depth_within_bound(text)) {
        return std::nullopt;
    }
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace tolv
