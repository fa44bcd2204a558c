// `schedules list`, `schedules show` and `schedules runs`: the tasks, one task, and the recent runs of
// one task, each shown as the server sent its values.
#include <nlohmann/json.hpp>

#include "commands/schedules/schedules.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_document.h"
#include "core/json/json_read.h"
#include "core/output/table.h"

namespace tolv {
namespace {

// A run's tool-call count; anything but a non-negative integer shows as 0.
std::string tool_calls_text(const Json& run) {
    // An absent count reaches the fallback through the empty optional and a negative one through
    // the comparison, so 7 gives "7" while -3 and a missing member both give "0".
    const auto count = json_member_i64(run, "tool_calls");
    return std::to_string(count && *count >= 0 ? *count : 0);
}

// The members handed to print_schedule by `schedules show`. A member that the text form should
// print has to be listed here, since it gets the picked task and not the whole one.
constexpr std::string_view kTaskMembers[] = {"title",       "id",       "status",     "pause_reason",
                                             "next_run_at", "timezone", "instruction"};

}  // namespace

void schedules_list(const cli::SchedulesListArgs& args, Context& context) {
    // The filter is sent in both cases, as the word "true" or "false", so the request spells out
    // the choice even without --all.
    const QueryPairs query{{"include_deleted", args.all ? "true" : "false"}};
    const JsonDocument reply = context.client().get_document("/agent/quorel/schedules", query, timeouts::kStandardSeconds);
    context.emit_reply(reply.root(), [&](TextOut& out) {
        const auto tasks = reply.root().elements("schedules");
        // Returning before the table is built keeps a lone heading row from being printed over
        // nothing.
        if (tasks.empty()) {
            out << "No recurring tasks yet.\n";
            return;
        }
        Table table = new_table(out, {"TITLE", "STATUS", "NEXT RUN", "TIMEZONE", "ID"});
        table.set_rows([&](const auto& add) {
            // Elements are turned into rows one at a time, straight from the reply, so no second
            // list of tasks is built here.
            for_each_json_element(tasks, [&](const Json& task) {
                // The cells follow the order of the headings above: a column added or moved in one
                // list has to be added or moved in the other.
                add({json_str_or_empty(task, "title"), json_str_or_empty(task, "status"),
                     json_str_or_empty(task, "next_run_at"), dim_cell(json_str_or_empty(task, "timezone")),
                     dim_cell(json_str_or_empty(task, "id"))});
            });
        });
        out << table << '\n';
    });
}

void schedules_show(const cli::ScheduleIdArgs& args, Context& context) {
    const JsonDocument reply = context.client().get_document(schedule_path(args.schedule_id), {}, timeouts::kStandardSeconds);
    // Only the task: what the reply holds beside it (its grant, say) is not shown.
    const JsonView task = reply.root().find("schedule").value_or(reply.root());
    // The two forms differ in extent: emit_reply gets the whole task, while the text form is
    // printed from the picked members.
    context.emit_reply(task, [&](TextOut& out) { print_schedule(task.picked(kTaskMembers), out); });
}

void schedules_runs(const cli::ScheduleRunsArgs& args, Context& context) {
    // The limit goes to the server as decimal text, and no range is checked here.
    const QueryPairs query{{"limit", std::to_string(args.limit)}};
    const JsonDocument reply =
        context.client().get_document(schedule_path(args.schedule_id) + "/runs", query, timeouts::kStandardSeconds);
    // The lambda holds `reply` by reference and reads the runs out of it, so the document has to
    // stay a local of this function until emit_reply returns.
    context.emit_reply(reply.root(), [&](TextOut& out) {
        const auto runs = reply.root().elements("runs");
        if (runs.empty()) {
            out << "No runs yet.\n";
            return;
        }
        Table table = new_table(out, {"STATUS", "SCHEDULED", "COMPLETED", "TOOLS", "SUMMARY"});
        table.set_rows([&](const auto& add) {
            for_each_json_element(runs, [&](const Json& run) {
                add({json_str_or_empty(run, "status"), json_str_or_empty(run, "scheduled_for"),
                     json_str_or_empty(run, "completed_at"), tool_calls_text(run), json_str_or_empty(run, "summary")});
            });
        });
        // Written inside the lambda, while the `runs` that the row callback refers to is still in
        // scope.
        out << table << '\n';
    });
}

}  // namespace tolv
