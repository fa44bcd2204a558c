// `memories reclassify-types`: queues a review of weak unit types on the server. With --wait it then
// polls the activity feed, where the server reports the review's result as a system event, until that
// event turns up or the wait time is over.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

#include "commands/memories/memories.h"
#include "core/api/api_client.h"
#include "core/clock.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

constexpr std::chrono::milliseconds kPollInterval{2000};
constexpr std::uint32_t kFullScanLimit = 500;
constexpr std::uint32_t kFullScanScanLimit = 5000;
constexpr std::string_view kTaskType = "unit_type_reclassification";

struct ReviewLimits {
    std::uint32_t limit = 0;
    std::uint32_t scan_limit = 0;
};

// --full-scan: the largest bounded window; otherwise --limit and --scan-limit.
ReviewLimits review_limits(const cli::MemReclassifyArgs& args) {
    if (args.full_scan) {
        return {kFullScanLimit, kFullScanScanLimit};
    }
    return {args.limit, args.scan_limit};
}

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

// {"limit", "scan_limit", "min_confidence" (null when not finite), "dry_run", "unit_types" and
// "target_unit_types" (only when given), "space_id" (only with a Space)}.
Json trigger_body(const cli::MemReclassifyArgs& args, const std::optional<std::string>& space_id) {
    const ReviewLimits limits = review_limits(args);
    Json body = Json::object();
    body["limit"] = limits.limit;
    body["scan_limit"] = limits.scan_limit;
    body["min_confidence"] = std::isfinite(args.min_confidence) ? Json(args.min_confidence) : Json(nullptr);
    body["dry_run"] = !args.apply;
    if (!args.unit_types.empty()) {
        body["unit_types"] = args.unit_types;
    }
    if (!args.target_unit_types.empty()) {
        body["target_unit_types"] = args.target_unit_types;
    }
    if (space_id) {
        body["space_id"] = *space_id;
    }
    return body;
}

// What the trigger's reply says about the queued review.
struct QueuedReview {
    std::optional<std::string> status;
    std::string request_id;  // "" when missing or not a text
    std::optional<std::int64_t> limit;
    std::optional<std::int64_t> scan_limit;
};

QueuedReview read_queued(const Json& reply) {
    QueuedReview queued;
    if (const auto status = json_member_text(reply, "status")) {
        queued.status = std::string(*status);
    }
    queued.request_id = json_str_or_empty(reply, "request_id");
    queued.limit = json_member_i64(reply, "limit");
    queued.scan_limit = json_member_i64(reply, "scan_limit");
    return queued;
}

// "Queued: Unit type review ({mode}) is {status}. limit={limit}, scan_limit={scan_limit}[, from=a,b to=c]",
// the status and limits from the reply where it has them, else "queued" and the values sent.
std::string queued_line(const cli::MemReclassifyArgs& args, const QueuedReview& queued) {
    const ReviewLimits limits = review_limits(args);
    std::string line = "Queued: Unit type review (";
    line += args.apply ? "apply" : "dry run";
    line += ") is ";
    line += queued.status.value_or("queued");
    line += ". limit=" + std::to_string(queued.limit.value_or(limits.limit));
    line += ", scan_limit=" + std::to_string(queued.scan_limit.value_or(limits.scan_limit));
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

// `start` plus max(wait_timeout_seconds, 1) seconds; NaN counts as 1, and a wait that the clock cannot
// represent ends at the clock's last time point.
SteadyTime wait_deadline(SteadyTime start, double wait_timeout_seconds) {
    using Seconds = std::chrono::duration<double>;
    const double seconds = std::isnan(wait_timeout_seconds) ? 1.0 : std::max(wait_timeout_seconds, 1.0);
    // One second of margin keeps the conversion below clear of the rounding of `headroom`.
    const double headroom = Seconds(SteadyTime::max() - start).count() - 1.0;
    if (!(seconds < headroom)) {
        return SteadyTime::max();
    }
    return start + std::chrono::duration_cast<SteadyTime::duration>(Seconds(seconds));
}

// The last day of system events, at most 25, without a total count: the result of a job queued moments
// ago is among the newest.
const QueryPairs& feed_query() {
    static const QueryPairs query = {
        {"event_type", "system_event"}, {"last_n_days", "1"}, {"limit", "25"}, {"include_total", "false"}};
    return query;
}

// The first event of a feed reply whose metadata has task_type "unit_type_reclassification" and this
// request_id, both JSON strings.
std::optional<Json> find_result_event(const Json& feed_reply, std::string_view request_id) {
    for (const Json& event : json_optional_array(feed_reply, "events")) {
        const Json* metadata = json_member(event, "metadata");
        if (metadata == nullptr) {
            continue;
        }
        if (json_member_text(*metadata, "task_type") == kTaskType &&
            json_member_text(*metadata, "request_id") == request_id) {
            return event;
        }
    }
    return std::nullopt;
}

// One poll of the feed; a failed poll of any kind is dropped silently, the next one may succeed.
std::optional<Json> poll_once(const ApiClient& client, std::string_view request_id) {
    try {
        ApiResult result = client.try_get_json("/agent/feed/events", feed_query(), timeouts::kStandardSeconds);
        if (!result.ok()) {
            return std::nullopt;
        }
        return find_result_event(result.value(), request_id);
    } catch (const Error&) {
        return std::nullopt;
    }
}

// Polls every 2 seconds until the result event or the deadline, which is tested before each poll.
std::optional<Json> wait_for_result(const ApiClient& client, std::string_view request_id, SteadyTime deadline,
                                    Clock& clock) {
    while (clock.steady_now() < deadline) {
        if (auto event = poll_once(client, request_id)) {
            return event;
        }
        clock.sleep_for(kPollInterval);
    }
    return std::nullopt;
}

// "reviewed=N, {would update|updated}=N, skipped_target=N, low_confidence=N, errors=N", the counters
// read from the event's metadata (0 when absent or not an integer).
std::string result_summary(const Json& event) {
    static const Json kNull = nullptr;
    const Json* found = json_member(event, "metadata");
    const Json& metadata = found != nullptr ? *found : kNull;
    const Json* dry_run = json_member(metadata, "dry_run");
    const bool would = dry_run != nullptr && dry_run->is_boolean() && dry_run->get<bool>();
    const auto count = [&](std::string_view key) { return std::to_string(json_member_i64(metadata, key).value_or(0)); };
    return "reviewed=" + count("reviewed") + ", " + (would ? "would update" : "updated") + "=" + count("changed") +
           ", skipped_target=" + count("skipped_target_type") + ", low_confidence=" + count("skipped_low_confidence") +
           ", errors=" + count("errors");
}

// {"request": the trigger's reply, "event": the result event, "result": its metadata}, null for what is
// missing.
Json wait_json(const Json& request, const std::optional<Json>& event) {
    Json result = Json::object();
    result["request"] = request;
    result["event"] = event ? *event : Json(nullptr);
    const Json* metadata = event ? json_member(*event, "metadata") : nullptr;
    result["result"] = metadata != nullptr ? *metadata : Json(nullptr);
    return result;
}

// The --wait-timeout as typed, to the nearest whole second ("-0" shown as "0").
std::string whole_seconds(double seconds) {
    return fmt::format("{:.0f}", std::round(seconds) + 0.0);
}

}  // namespace

void memories_reclassify_types(const cli::MemReclassifyArgs& args, Context& context) {
    const ApiClient& client = context.client();
    const std::optional<std::string> space_id = resolve_space(args.space, args.space_id, client);
    const Json reply = client.post_json("/agent/trigger/unit-type-reclassification", trigger_body(args, space_id),
                                        timeouts::kStandardSeconds);
    const QueuedReview queued = read_queued(reply);
    const bool can_wait = args.wait && queued.status == "queued" && !queued.request_id.empty();
    if (!can_wait) {
        context.emit([&] { return reply; }, [&](TextOut& out) { out << queued_line(args, queued) << '\n'; });
        return;
    }
    if (!context.json()) {
        // The queued line stays in front of the reader for the whole wait.
        context.out() << queued_line(args, queued) << '\n';
        context.out().flush();
    }
    Clock& clock = context.clock();
    const auto deadline = wait_deadline(clock.steady_now(), args.wait_timeout);
    const std::optional<Json> event = wait_for_result(client, queued.request_id, deadline, clock);
    context.emit([&] { return wait_json(reply, event); },
                 [&](TextOut& out) {
                     if (event) {
                         out << "Completed: " << result_summary(*event) << '\n';
                     } else {
                         out << "Still Running: No result event after " << whole_seconds(args.wait_timeout)
                             << "s; check `tolv f --all`.\n";
                     }
                 });
    if (!event) {
        // The wait timed out without the result it was asked for.
        throw Exit{1};
    }
}

}  // namespace tolv
