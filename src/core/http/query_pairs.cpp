/*
 * Appends optional values to a pair list, keeping earlier pairs of the same key.
 */
#include "core/http/query_pairs.h"

#include "core/output/unicode_text.h"

namespace tolv::http {

// An empty string counts as given here and is appended; `append_trimmed_pair` drops it.
void append_optional_pair(QueryPairs& pairs, std::string_view key, const std::optional<std::string>& value) {
    if (value) {
        pairs.emplace_back(std::string(key), *value);
    }
}

void append_trimmed_pair(QueryPairs& pairs, std::string_view key, const std::optional<std::string>& value) {
    if (!value) {
        return;
    }
    const std::string_view trimmed = trim_white_space(*value);
    if (!trimmed.empty()) {
        pairs.emplace_back(std::string(key), std::string(trimmed));
    }
}

}  // namespace tolv::http
