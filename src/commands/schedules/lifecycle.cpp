// `schedules confirm`, `pause`, `resume` and `delete`: the moves of a task's life on the server.
// Confirming and deleting need --yes in every mode, as there is no prompt to ask.
#include <nlohmann/json.hpp>

#include "commands/schedules/schedules.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"

namespace tolv {
namespace {

// POSTs {} to the task's path followed by the action; "pause" reports "Paused", any other "Resumed".
void set_schedule_paused(std::string_view action, const cli::ScheduleIdArgs& args, Context& context) {
    const std::string path = schedule_path(args.schedule_id) + "/" + std::string(action);
    // Nothing of the reply is read: it is only shown with --json.
    const Json reply = context.client().post_json(path, Json::object(), timeouts::kStandardSeconds, ReplyRead::Any);
    context.emit(
        [&] { return reply; },
        [&](TextOut& out) { out << (action == "pause" ? "Paused" : "Resumed") << ": " << args.schedule_id << '\n'; });
}

}  // namespace

void schedules_pause(const cli::ScheduleIdArgs& args, Context& context) {
    set_schedule_paused("pause", args, context);
}

void schedules_resume(const cli::ScheduleIdArgs& args, Context& context) {
    set_schedule_paused("resume", args, context);
}

void schedules_confirm(const cli::ScheduleConfirmArgs& args, Context& context) {
    if (!args.yes) {
        throw Error("pass --yes after reviewing the recurring instruction and capability grant");
    }
    const std::string path = schedule_path(args.schedule_id) + "/confirm";
    Json body = Json::object();
    if (auto grant = read_capability_grant(args.grant_file, context.fs())) {
        body["capability_grant"] = std::move(*grant);
    }
    const Json reply = context.client().post_json(path, body, timeouts::kStandardSeconds);
    context.emit([&] { return reply; },
                 [&](TextOut& out) {
                     out << "Activated: " << args.schedule_id << '\n'
                         << "Next run: " << json_str_or_empty(reply_task(reply), "next_run_at") << '\n';
                 });
}

void schedules_delete(const cli::ScheduleDeleteArgs& args, Context& context) {
    if (!args.yes) {
        throw Error("pass --yes to delete a recurring task");
    }
    const Json reply = context.client().delete_json(schedule_path(args.schedule_id), {}, timeouts::kStandardSeconds);
    context.emit([&] { return reply; }, [&](TextOut& out) { out << "Deleted: " << args.schedule_id << '\n'; });
}

}  // namespace tolv
