// What `memories reclassify-types` sends to start a review and the line it prints once it is queued.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/grammar/memories/move_reclassify.h"
#include "core/output/json_output.h"

namespace tolv {

struct ReclassifyLimits {
    std::uint32_t limit = 0;
    std::uint32_t scan_limit = 0;
};

// --full-scan: the largest bounded window (500 / 5000); otherwise --limit and --scan-limit.
ReclassifyLimits effective_reclassify_limits(const cli::MemReclassifyArgs& args);

// {"limit", "scan_limit", "min_confidence" (null when not finite), "dry_run", "unit_types" and
// "target_unit_types" (only when given), "space_id" (only with a Space)}.
Json reclassify_trigger_body(const cli::MemReclassifyArgs& args, const std::optional<std::string>& space_id);

// "Queued: Unit type review ({mode}) is {status}. limit={limit}, scan_limit={scan_limit}[, from=a,b to=c]",
// the status and limits from the reply where it has them, else "queued" and the values sent.
std::string reclassify_queued_line(const cli::MemReclassifyArgs& args, const Json& reply);

}  // namespace tolv
