// `schedules preview` and `schedules create`: the next wall-clock occurrences of a recurrence, and a
// new recurring task created as a draft that runs only once it is confirmed. Every input is checked
// before the one request is sent.
#include <nlohmann/json.hpp>

#include "commands/schedules/schedules.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/output/quoted_literal.h"
#include "core/api/space_protocol.h"

namespace tolv {
namespace {

// Turns parsed arguments into JSON requests for previewing or creating a schedule and prints the
// replies. Both handlers build the recurrence and time through the shared input helpers, which
// throw on a bad combination, so the body is complete before the client is asked to post. Optional
// texts are sent as explicit nulls, which keeps their keys in the body. Each reply is emitted
// either as JSON or as text, through a pair of callbacks.
Json text_or_null(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

Json create_body(const cli::ScheduleCreateArgs& args, const FileSystem& fs) {
    // Called for its check alone: the result is dropped and the text as typed is sent further
    // down. Standing first, it stops a bad id before the grant file is read.
    if (args.space_id) {
        (void)space_id_new(*args.space_id);
    }
    Json body = Json::object();
    body["title"] = args.title;
    body["instruction"] = args.instruction;
    body["recurrence"] = build_recurrence(args.repeat, args.weekdays, args.day_of_month);
    body["local_time"] = parse_schedule_time(args.at);
    body["timezone"] = args.timezone;
    body["missed_run_policy"] = missed_run_policy_text(args.missed);
    Json model_policy = Json::object();
    model_policy["provider"] = text_or_null(args.provider);
    model_policy["model"] = text_or_null(args.model);
    model_policy["max_output_tokens"] = args.max_output_tokens;
    model_policy["max_tool_calls"] = args.max_tool_calls;
    body["model_policy"] = std::move(model_policy);
    // Connectors go out as objects holding a plugin_id, whereas the plugins on the next line go
    // out as a plain array of strings.
    body["connectors"] = plugin_id_objects(args.connectors);
    body["enabled_plugin_ids"] = args.plugins;
    body["space_id"] = text_or_null(args.space_id);
    // Unlike the optional texts, a grant that was not given leaves its key out of the body
    // altogether instead of sending null.
    if (auto grant = read_capability_grant(args.grant_file, fs)) {
        body["capability_grant"] = std::move(*grant);
    }
    return body;
}

}  // namespace

void schedules_preview(const cli::SchedulePreviewArgs& args, Context& context) {
    Json body = Json::object();
    // Uses the same checks as create, so a combination refused there, such as weekly with two
    // days, is refused in a preview too.
    body["recurrence"] = build_recurrence(args.repeat, args.weekdays, args.day_of_month);
    body["local_time"] = parse_schedule_time(args.at);
    body["timezone"] = args.timezone;
    body["count"] = args.count;
    // A preview only shows what it read.
    const Json reply = context.client().post_json("/agent/quorel/schedules/preview", body, timeouts::kStandardSeconds,
                                                  ReplyRead::Any);
    context.emit([&] { return reply; },
                 [&](TextOut& out) {
                     for (const Json& occurrence : json_optional_array(reply, "occurrences")) {
                         // get_ref throws when the value is not a string, so other entries are
                         // skipped here rather than ending the output halfway.
                         if (occurrence.is_string()) {
                             out << occurrence.get_ref<const std::string&>() << '\n';
                         }
                     }
                 });
}

void schedules_create(const cli::ScheduleCreateArgs& args, Context& context) {
    const Json body = create_body(args, context.fs());
    const Json reply = context.client().post_json("/agent/quorel/schedules", body, timeouts::kStandardSeconds,
                                                  ReplyRead::Result);
    context.emit([&] { return reply; },
                 [&](TextOut& out) {
                     // The task is a reference into reply, which lives until the handler returns
                     // and so outlasts both callbacks.
                     const Json& task = reply_task(reply);
                     print_schedule(task, out);
                     // The id is pasted into a shell; an empty one stays empty rather than ''.
                     const std::string id = json_str_or_empty(task, "id");
                     out << "\nDraft created. Review it, then run `tolv schedules confirm "
                         << (id.empty() ? id : shell_word(id)) << " --yes`.\n";
                 });
}

}  // namespace tolv
