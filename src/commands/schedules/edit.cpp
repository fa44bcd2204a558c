// `schedules edit`: one PATCH carrying only the fields given. The model policy travels as one whole
// object, so a partial change of it is filled from the stored task first. Whether a change needs new
// consent is the server's call; a task that comes back paused gets a hint to confirm it again.
#include <limits>
#include <nlohmann/json.hpp>

#include "commands/schedules/schedules.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/api/space_protocol.h"

namespace tolv {
namespace {

constexpr std::uint32_t kDefaultMaxOutputTokens = 8192;
constexpr std::uint32_t kDefaultMaxToolCalls = 24;

Json given_or_stored_text(const std::optional<std::string>& given, const Json& stored, std::string_view key) {
    if (given) {
        return *given;
    }
    if (const auto text = json_member_text(stored, key)) {
        return std::string(*text);
    }
    return nullptr;
}

// A stored count that is not a non-negative integer fitting the 32-bit field takes the fallback.
std::uint32_t given_or_stored_count(std::optional<std::uint32_t> given, const Json& stored, std::string_view key,
                                    std::uint32_t fallback) {
    if (given) {
        return *given;
    }
    const auto count = json_member_i64(stored, key);
    if (count && *count >= 0 && *count <= std::numeric_limits<std::uint32_t>::max()) {
        return static_cast<std::uint32_t>(*count);
    }
    return fallback;
}

// The four policy keys, the given values over the stored task's; no other stored key is carried over.
Json merged_model_policy(const cli::ScheduleEditArgs& args, const Json& stored_task) {
    static const Json kNoPolicy;
    const Json* stored = json_member(stored_task, "model_policy");
    const Json& policy = stored != nullptr ? *stored : kNoPolicy;
    Json merged = Json::object();
    merged["provider"] = given_or_stored_text(args.provider, policy, "provider");
    merged["model"] = given_or_stored_text(args.model, policy, "model");
    merged["max_output_tokens"] =
        given_or_stored_count(args.max_output_tokens, policy, "max_output_tokens", kDefaultMaxOutputTokens);
    merged["max_tool_calls"] =
        given_or_stored_count(args.max_tool_calls, policy, "max_tool_calls", kDefaultMaxToolCalls);
    return merged;
}

}  // namespace

void schedules_edit(const cli::ScheduleEditArgs& args, Context& context) {
    const std::string path = schedule_path(args.schedule_id);
    const ApiClient& client = context.client();
    Json body = Json::object();
    if (args.title) {
        body["title"] = *args.title;
    }
    if (args.instruction) {
        body["instruction"] = *args.instruction;
    }
    if (args.repeat) {
        body["recurrence"] = build_recurrence(*args.repeat, args.weekdays, args.day_of_month);
    } else if (!args.weekdays.empty() || args.day_of_month) {
        throw Error("--weekdays/--day-of-month require --repeat");
    }
    if (args.at) {
        body["local_time"] = parse_schedule_time(*args.at);
    }
    if (args.timezone) {
        body["timezone"] = *args.timezone;
    }
    if (args.missed) {
        body["missed_run_policy"] = missed_run_policy_text(*args.missed);
    }
    if (args.provider || args.model || args.max_output_tokens || args.max_tool_calls) {
        // The stored policy is carried into the change: an empty read must not stand for it.
        const Json stored = client.get_json(path, {}, timeouts::kStandardSeconds, ReplyRead::Object);
        body["model_policy"] = merged_model_policy(args, reply_task(stored));
    }
    if (auto grant = read_capability_grant(args.grant_file, context.fs())) {
        body["capability_grant"] = std::move(*grant);
    }
    if (args.connectors) {
        body["connectors"] = plugin_id_objects(*args.connectors);
    }
    if (args.plugins) {
        body["enabled_plugin_ids"] = *args.plugins;
    }
    if (args.space_id) {
        (void)space_id_new(*args.space_id);
        body["space_id"] = *args.space_id;
    }
    if (body.empty()) {
        throw Error("no schedule changes were provided");
    }
    const Json reply = client.patch_json(path, body, timeouts::kStandardSeconds, ReplyRead::Result);
    context.emit([&] { return reply; },
                 [&](TextOut& out) {
                     const Json& task = reply_task(reply);
                     print_schedule(task, out);
                     if (json_member_text(task, "status") == std::optional<std::string_view>("paused")) {
                         out << "\nReview the changed instruction and authority, then confirm it again.\n";
                     }
                 });
}

}  // namespace tolv
