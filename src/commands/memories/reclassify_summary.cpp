/*
 * Condenses a review's result event into one line of counters.
 */
#include "commands/memories/reclassify_summary.h"

#include <nlohmann/json.hpp>

#include "core/json/json_read.h"

namespace tolv {

std::string reclassification_summary(const Json& event) {
    // Stands in for missing metadata, so the lookups below still have a value to read; static, so
    // the reference to it stays valid.
    static const Json kNull = nullptr;
    const Json* found = json_member(event, "metadata");
    const Json& metadata = found != nullptr ? *found : kNull;
    const Json* dry_run = json_member(metadata, "dry_run");
    // Only a JSON true selects "would update"; a missing dry_run or the string "true" reads as
    // "updated".
    const bool would = dry_run != nullptr && dry_run->is_boolean() && dry_run->get<bool>();
    const auto count = [&](std::string_view key) { return std::to_string(json_member_i64(metadata, key).value_or(0)); };
    return "reviewed=" + count("reviewed") + ", " + (would ? "would update" : "updated") + "=" + count("changed") +
           ", skipped_target=" + count("skipped_target_type") + ", low_confidence=" + count("skipped_low_confidence") +
           ", errors=" + count("errors");
}

}  // namespace tolv
