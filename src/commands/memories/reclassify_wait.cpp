/*
 * Waits for a queued review by fetching recent feed events until one carries the request's ID. A
 * deadline is computed from a start time and handed to the loop, which needs the same clock that
 * gave the start time. Each round fetches one page and searches it; a failed round and a page
 * without the event look alike, so the loop sleeps and tries again.
 */
#include "commands/memories/reclassify_wait.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/error.h"
#include "core/json/json_read.h"

namespace tolv {
namespace {

constexpr unsigned kFeedTimeoutSeconds = 30;
constexpr auto kPollInterval = std::chrono::seconds(2);
constexpr std::string_view kTaskType = "unit_type_reclassification";

// The last day of system events, at most 25, without a total count: the result of a job queued moments
// ago is among the newest.
const QueryPairs& feed_query() {
    static const QueryPairs query = {
        {"event_type", "system_event"}, {"last_n_days", "1"}, {"limit", "25"}, {"include_total", "false"}};
    return query;
}

// An empty result means either "not there yet" or "request failed". Only Error is absorbed here;
// an exception of an unrelated type ends the wait.
std::optional<Json> poll_once(const ApiClient& client, std::string_view request_id) {
    try {
        ApiResult result = client.try_get_json("/agent/feed/events", feed_query(), kFeedTimeoutSeconds);
        if (!result.ok()) {
            return std::nullopt;
        }
        return find_reclassification_event(result.value(), request_id);
    } catch (const Error&) {
        return std::nullopt;
    }
}

}  // namespace

WaitClock::TimePoint reclassify_wait_deadline(WaitClock::TimePoint start, double wait_timeout_seconds) {
    using Seconds = std::chrono::duration<double>;
    // NaN needs its own test, since std::max(NaN, 1.0) returns its first argument, NaN. Waits of
    // 0.2 and -5 both become 1.
    const double seconds = std::isnan(wait_timeout_seconds) ? 1.0 : std::max(wait_timeout_seconds, 1.0);
    // One second of margin keeps the conversion below clear of the rounding of `headroom`.
    const double headroom = Seconds(WaitClock::TimePoint::max() - start).count() - 1.0;
    // Tested before the cast, because converting a double beyond the range of Duration is
    // undefined. An infinite wait ends here too.
    if (!(seconds < headroom)) {
        return WaitClock::TimePoint::max();
    }
    return start + std::chrono::duration_cast<WaitClock::Duration>(Seconds(seconds));
}

std::optional<Json> find_reclassification_event(const Json& feed_reply, std::string_view request_id) {
    for (const Json& event : json_optional_array(feed_reply, "events")) {
        const Json* metadata = json_member(event, "metadata");
        if (metadata == nullptr) {
            continue;
        }
        // A missing member gives an empty optional, which equals no text, so an event without a
        // request_id does not match even an empty request_id.
        if (json_member_text(*metadata, "task_type") == kTaskType &&
            json_member_text(*metadata, "request_id") == request_id) {
            return event;
        }
    }
    return std::nullopt;
}

std::optional<Json> wait_for_reclassification(const ApiClient& client, std::string_view request_id,
                                              WaitClock::TimePoint deadline, WaitClock& clock) {
    // The sleep is not cut to the time left: with a 5 second wait and instant replies, polls run
    // at 0, 2 and 4 seconds and the loop gives up at 6. A poll begun just before the deadline
    // still runs to its end.
    while (clock.now() < deadline) {
        if (auto event = poll_once(client, request_id)) {
            return event;
        }
        clock.sleep_for(kPollInterval);
    }
    return std::nullopt;
}

}  // namespace tolv
