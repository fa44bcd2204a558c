#include "core/json/json_mappings.h"

#include <nlohmann/json.hpp>

#include "core/output/unicode_text.h"
#include "core/records/json_transforms.h"

namespace tolv {

std::vector<Json> copy_messages_without_external_id(std::span<const Json> messages) {
    return strip_metadata_external_ids(messages);
}

std::vector<std::string> collect_space_match_keys(std::span<const std::string> texts) {
    std::vector<std::string> keys;
    keys.reserve(texts.size());
    for (const auto& text : texts) {
        std::string key;
        for (const auto piece : split_white_space(text)) {
            if (!key.empty()) {
                key += ' ';
            }
            key += piece;
        }
        for (auto& c : key) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

}  // namespace tolv
