#include "core/json/json_budget.h"

#include <algorithm>

namespace tolv {

namespace {

std::string amount_text(std::size_t bytes) {
    constexpr std::size_t kMiB = std::size_t{1024} * 1024;
    if (bytes >= kMiB && bytes % kMiB == 0) {
        return std::to_string(bytes / kMiB) + " MiB";
    }
    return std::to_string(bytes) + " bytes";
}

}  // namespace

std::size_t json_budget_limit(std::size_t text_bytes, const JsonBudget& budget) {
    // The whole of the bound less the text and what the program holds of its own meanwhile (its code
    // and libraries, the connection): the program's part is taken from the slack.
    const std::size_t own = std::min(budget.slack / 4, kProgramWorkingBytes);
    const std::size_t source = budget.source_bytes != 0 ? budget.source_bytes : text_bytes;
    const std::size_t whole = 3 * source + (budget.slack - own);
    return whole > text_bytes ? whole - text_bytes : 0;
}

std::string describe_json_budget(std::size_t text_bytes, const JsonBudget& budget) {
    const std::size_t counted = budget.source_bytes != 0 ? budget.source_bytes : text_bytes;
    return "too large to hold in memory (more than 3 times its " + std::to_string(counted) + " bytes plus " +
           amount_text(budget.slack) + ")";
}

}  // namespace tolv
