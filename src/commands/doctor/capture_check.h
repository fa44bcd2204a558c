// `doctor`'s line on automatic capture: it appears only where queued captures have waited past any
// wait of a working queue with no worker running them (capture_queue_report.h), and says how many,
// since when, what is known of why and how to run them. Reading the queues creates no file and sends
// no request.
#pragma once

#include <optional>

#include "ai_tools/ai_tools.h"

namespace tolv {

class Context;

std::optional<DoctorCheck> capture_queue_check(Context& ctx);

}  // namespace tolv
