/*
 * Writes the importance and label filters of a query as text, leaving out an importance that is
 * absent or not above zero.
 */
#include "commands/memories/search_filters.h"

#include <array>
#include <charconv>

namespace tolv {

std::optional<std::string> importance_min_value(std::optional<double> importance_min) {
    if (!importance_min || !(*importance_min > 0)) {
        return std::nullopt;
    }
    // Fixed notation of the largest double takes 309 digits; the rest is headroom.
    std::array<char, 400> buffer{};
    // Fixed notation rules out an exponent: 1e21 becomes a 1 followed by 21 zeros.
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), *importance_min, std::chars_format::fixed);
    if (error != std::errc{}) {
        return std::nullopt;
    }
    // std::to_chars writes no terminating zero, so the length has to come from end.
    return std::string(buffer.data(), end);
}

void append_label_pairs(QueryPairs& pairs, const cli::MemoryLabelArgs& labels) {
    for (const auto label : cli::collect_label_args(labels)) {
        pairs.emplace_back("labels", std::string(label));
    }
}

}  // namespace tolv
