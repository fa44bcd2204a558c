// Waiting for the result of a queued unit-type review: the server reports it as a system event in its
// activity feed, so the feed is polled until that event turns up or the wait time is over.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/memories/reclassify_clock.h"
#include "core/output/json_output.h"

namespace tolv {

class ApiClient;

// `start` plus max(wait_timeout_seconds, 1) seconds; NaN counts as 1, and a wait that the clock cannot
// represent ends at the clock's last time point.
WaitClock::TimePoint reclassify_wait_deadline(WaitClock::TimePoint start, double wait_timeout_seconds);

// The first event of a feed reply whose metadata has task_type "unit_type_reclassification" and this
// request_id, both JSON strings.
std::optional<Json> find_reclassification_event(const Json& feed_reply, std::string_view request_id);

// Polls GET /agent/feed/events every 2 seconds until the matching event or the deadline, which is
// tested before each poll. A failed poll is dropped silently.
std::optional<Json> wait_for_reclassification(const ApiClient& client, std::string_view request_id,
                                              WaitClock::TimePoint deadline, WaitClock& clock);

}  // namespace tolv
