// The `schedules` family: the entry points of its handlers and the routines they share, which turn
// command-line values into the JSON pieces of a recurring task and print one task as text.
//
// A handler takes its verb's record and the run's Context.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/schedules/args.h"
#include "core/output/json_output.h"

namespace tolv {

class Context;
class FileSystem;
class TextOut;

void schedules_list(const cli::SchedulesListArgs& args, Context& context);
void schedules_show(const cli::ScheduleIdArgs& args, Context& context);
void schedules_preview(const cli::SchedulePreviewArgs& args, Context& context);
void schedules_create(const cli::ScheduleCreateArgs& args, Context& context);
void schedules_edit(const cli::ScheduleEditArgs& args, Context& context);
void schedules_confirm(const cli::ScheduleConfirmArgs& args, Context& context);
void schedules_pause(const cli::ScheduleIdArgs& args, Context& context);
void schedules_resume(const cli::ScheduleIdArgs& args, Context& context);
void schedules_runs(const cli::ScheduleRunsArgs& args, Context& context);
void schedules_delete(const cli::ScheduleDeleteArgs& args, Context& context);

// The policy as the server spells it: "skip" or "run_once".
std::string_view missed_run_policy_text(cli::MissedRunPolicy missed);

// "/agent/quorel/schedules/{id}", the id written as one path segment.
std::string schedule_path(std::string_view schedule_id);

// The task a reply carries: under "schedule" when the reply is an object with that key (whatever its
// type), else the reply itself.
const Json& reply_task(const Json& reply);

// {"kind", "weekdays", "day_of_month"}: weekdays as ISO numbers (mon 1 .. sun 7) in the order given,
// repeats kept; the day of month for monthly, else null. Throws `Error` when the weekdays or the day
// of month do not fit the kind, with the one message of that kind.
Json build_recurrence(cli::ScheduleRepeat repeat, const std::vector<cli::Weekday>& weekdays,
                      std::optional<std::uint8_t> day_of_month);

// "HH:MM" as {"hour", "minute"}. Each part is an unsigned 8-bit number ("+"? digits, leading zeros
// allowed), the hour read before the minute; then 00:00 to 23:59. Throws `Error`.
Json parse_schedule_time(std::string_view text);

// None without a path; else the file's JSON object, members in file order. Throws `Error`: the file
// or parse error under "reading/parsing capability grant {path}", or "capability grant must be a
// JSON object".
std::optional<Json> read_capability_grant(const std::optional<std::string>& path, const FileSystem& fs);

// One {"plugin_id": id} per id, in order, ids as typed.
Json plugin_id_objects(const std::vector<std::string>& ids);

// The task as text: its title ("Recurring task" without one), the labelled ID, Status, Reason (only
// when pause_reason is a string), Next run and Timezone lines, a blank line and the instruction.
void print_schedule(const Json& task, TextOut& out);

}  // namespace tolv
