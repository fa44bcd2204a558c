// Reading the fields of server documents for display, and merging tag options, as rules and agent
// identities do alike.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "commands/rules/rules.h"
#include "core/json/json_read.h"
#include "core/json/json_string_lists.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

constexpr std::size_t kMaxTags = 20;
constexpr std::size_t kMaxTagChars = 80;

// Pieces of `text` between commas, empty pieces included.
void append_comma_pieces(std::string_view text, std::vector<std::string_view>& pieces) {
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return;
        }
        pieces.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

}  // namespace

std::string text_or_default(const Json& object, std::string_view key, std::string_view fallback) {
    const auto text = json_member_text(object, key);
    return std::string(text && !text->empty() ? *text : fallback);
}

std::vector<std::string> collect_tags(std::span<const std::string> tags, const std::optional<std::string>& tags_csv) {
    std::vector<std::string_view> pieces;
    for (const auto& tag : tags) {
        append_comma_pieces(tag, pieces);
    }
    if (tags_csv) {
        append_comma_pieces(*tags_csv, pieces);
    }
    // The repeat test compares whole trimmed pieces, so two long tags that share their first 80
    // characters both stay (as the same text).
    std::vector<std::string_view> seen;
    std::vector<std::string> result;
    for (const auto piece : pieces) {
        if (result.size() >= kMaxTags) {
            break;
        }
        const std::string_view trimmed = trim_white_space(piece);
        if (trimmed.empty() || std::find(seen.begin(), seen.end(), trimmed) != seen.end()) {
            continue;
        }
        seen.push_back(trimmed);
        result.emplace_back(first_chars(trimmed, kMaxTagChars));
    }
    return result;
}

std::string joined_tags(const Json& object) {
    std::string joined;
    for (const auto& tag : collect_nonblank_json_strings(json_optional_array(object, "tags"))) {
        if (!joined.empty()) {
            joined += ", ";
        }
        joined += tag;
    }
    return joined;
}

}  // namespace tolv
