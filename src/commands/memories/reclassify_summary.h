#pragma once

#include <string>

#include "core/output/json_output.h"

namespace tolv {

// One line from a review's result event: "reviewed=N, {would update|updated}=N, skipped_target=N,
// low_confidence=N, errors=N", the counters read from the event's "metadata" (0 when absent).
std::string reclassification_summary(const Json& event);

}  // namespace tolv
