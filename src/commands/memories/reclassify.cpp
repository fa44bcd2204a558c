#include <fmt/format.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <ostream>

#include "commands/memories/memories.h"
#include "commands/memories/reclassify_request.h"
#include "commands/memories/reclassify_run.h"
#include "commands/memories/reclassify_summary.h"
#include "commands/memories/reclassify_wait.h"
#include "core/api/api_client.h"
#include "core/error.h"
#include "core/json/json_read.h"
#include "core/output/terminal_text.h"
#include "core/space/resolve_space.h"
#include "core/streams.h"

namespace tolv {
namespace {

constexpr unsigned kTriggerTimeoutSeconds = 30;

// The --wait-timeout as typed, to the nearest whole second ("-0" shown as "0").
std::string whole_seconds(double seconds) {
    return fmt::format("{:.0f}", std::round(seconds) + 0.0);
}

Json wait_result(const Json& request, const std::optional<Json>& event) {
    Json result = Json::object();
    result["request"] = request;
    result["event"] = event ? *event : Json(nullptr);
    const Json* metadata = event ? json_member(*event, "metadata") : nullptr;
    result["result"] = metadata != nullptr ? *metadata : Json(nullptr);
    return result;
}

}  // namespace

void run_reclassify_types(const cli::MemReclassifyArgs& args, const ApiClient& client, bool json, Streams& io,
                          WaitClock& clock) {
    const std::optional<std::string> space_id = resolve_space(args.space, args.space_id, client);
    const Json reply = client.post_json("/agent/trigger/unit-type-reclassification",
                                        reclassify_trigger_body(args, space_id), kTriggerTimeoutSeconds);
    const std::string request_id = json_str_or_empty(reply, "request_id");
    const bool can_wait = args.wait && json_member_text(reply, "status") == "queued" && !request_id.empty();
    if (json && !can_wait) {
        print_json(io, reply);
        return;
    }
    if (!json) {
        io.out << sanitize_for_terminal(reclassify_queued_line(args, reply)) << '\n';
    }
    if (!can_wait) {
        return;
    }
    io.out.flush();

    const auto deadline = reclassify_wait_deadline(clock.now(), args.wait_timeout);
    const std::optional<Json> event = wait_for_reclassification(client, request_id, deadline, clock);
    if (json) {
        print_json(io, wait_result(reply, event));
    } else if (event) {
        io.out << "Completed: " << reclassification_summary(*event) << '\n';
    } else {
        io.out << "Still Running: No result event after " << whole_seconds(args.wait_timeout)
               << "s; check `tolv f --all`.\n";
    }
    if (!event) {
        // The wait timed out without the result it was asked for.
        throw Exit{1};
    }
}

void memories_reclassify_types(const cli::MemReclassifyArgs& args, const ApiClient& client, bool json, Streams& io) {
    run_reclassify_types(args, client, json, io, steady_wait_clock());
}

}  // namespace tolv
