/*
 * Duplicates are found after trimming, so " a", "a" and "" together give just "a".
 */
#include "commands/memories/memory_ids.h"

#include <set>

#include "core/output/unicode_text.h"

namespace tolv {

std::vector<std::string> dedupe_memory_ids(const std::vector<std::string>& ids) {
    std::vector<std::string> cleaned;
    std::set<std::string, std::less<>> seen;
    for (const auto& id : ids) {
        const std::string_view trimmed = trim_white_space(id);
        // The set's transparent std::less<> lets count take the view without building a string.
        if (trimmed.empty() || seen.count(trimmed) != 0) {
            continue;
        }
        seen.emplace(trimmed);
        cleaned.emplace_back(trimmed);
    }
    return cleaned;
}

}  // namespace tolv
