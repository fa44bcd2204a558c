/*
 * Turns the parsed options into the JSON body that starts a review and into the line shown once it
 * is queued. Both take their limits from effective_reclassify_limits, so the limits printed as a
 * fallback are the ones that were sent. The body depends on the options and the Space alone, while
 * the line also reads the server's reply, whose values win over the local ones.
 */
#include "commands/memories/reclassify_request.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "core/json/json_read.h"

namespace tolv {
namespace {

constexpr std::uint32_t kFullScanLimit = 500;
constexpr std::uint32_t kFullScanScanLimit = 5000;

std::string join(const std::vector<std::string>& values, std::string_view separator) {
    std::string joined;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) {
            joined += separator;
        }
        joined += values[i];
    }
    return joined;
}

Json string_array(const std::vector<std::string>& values) {
    Json array = Json::array();
    for (const auto& value : values) {
        array.push_back(value);
    }
    return array;
}

}  // namespace

// With full_scan set, the limits in args are ignored, not combined: a limit of 20 still yields
// 500.
ReclassifyLimits effective_reclassify_limits(const cli::MemReclassifyArgs& args) {
    if (args.full_scan) {
        return {kFullScanLimit, kFullScanScanLimit};
    }
    return {args.limit, args.scan_limit};
}

Json reclassify_trigger_body(const cli::MemReclassifyArgs& args, const std::optional<std::string>& space_id) {
    const ReclassifyLimits limits = effective_reclassify_limits(args);
    Json body = Json::object();
    body["limit"] = limits.limit;
    body["scan_limit"] = limits.scan_limit;
    // JSON has no NaN or infinity, so a non-finite threshold goes as an explicit null and the key
    // stays in the body.
    body["min_confidence"] = std::isfinite(args.min_confidence) ? Json(args.min_confidence) : Json(nullptr);
    body["dry_run"] = !args.apply;
    if (!args.unit_types.empty()) {
        body["unit_types"] = string_array(args.unit_types);
    }
    if (!args.target_unit_types.empty()) {
        body["target_unit_types"] = string_array(args.target_unit_types);
    }
    if (space_id) {
        body["space_id"] = *space_id;
    }
    return body;
}

std::string reclassify_queued_line(const cli::MemReclassifyArgs& args, const Json& reply) {
    const ReclassifyLimits limits = effective_reclassify_limits(args);
    std::string line = "Queued: Unit type review (";
    line += args.apply ? "apply" : "dry run";
    line += ") is ";
    line += json_member_text(reply, "status").value_or("queued");
    // Each limit falls back on its own: a reply holding just limit 100 prints limit=100 beside the
    // scan_limit that was sent.
    line += ". limit=" + std::to_string(json_member_i64(reply, "limit").value_or(limits.limit));
    line += ", scan_limit=" + std::to_string(json_member_i64(reply, "scan_limit").value_or(limits.scan_limit));
    // Collected first so that the leading comma appears once, and only if a filter exists: with
    // just the target type c the line ends in ", to=c".
    std::vector<std::string> filters;
    if (!args.unit_types.empty()) {
        filters.push_back("from=" + join(args.unit_types, ","));
    }
    if (!args.target_unit_types.empty()) {
        filters.push_back("to=" + join(args.target_unit_types, ","));
    }
    if (!filters.empty()) {
        line += ", " + join(filters, " ");
    }
    return line;
}

}  // namespace tolv
