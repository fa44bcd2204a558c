// The `schedules` family: its verbs in help order. Without a verb it lists.
#include "cli/family.h"

#include "commands/schedules/schedules.h"
#include "core/context.h"

namespace tolv {
namespace {

using cli::read_and_run;

const cli::Verb verbs[] = {
    {"list", "List recurring tasks (default)", cli::declare_schedules_list, read_and_run<schedules_list>},
    {"show", "Show one task and its frozen authority", cli::declare_schedule_id, read_and_run<schedules_show>},
    {"preview", "Preview future wall-clock occurrences without creating a task", cli::declare_schedule_preview,
     read_and_run<schedules_preview>},
    {"create", "Create a draft recurring task. Confirm it separately before it runs", cli::declare_schedule_create,
     read_and_run<schedules_create>},
    {"edit", "Edit a task. Permission-sensitive changes pause it for confirmation", cli::declare_schedule_edit,
     read_and_run<schedules_edit>},
    {"confirm", "Review and activate a draft or changed task", cli::declare_schedule_confirm,
     read_and_run<schedules_confirm>},
    {"pause", "Pause future occurrences", cli::declare_schedule_id, read_and_run<schedules_pause>},
    {"resume", "Resume a paused task whose authority is still valid", cli::declare_schedule_id,
     read_and_run<schedules_resume>},
    {"runs", "Show recent occurrence outcomes", cli::declare_schedule_runs, read_and_run<schedules_runs>},
    {"delete", "Delete a recurring task", cli::declare_schedule_delete, read_and_run<schedules_delete>},
};

void schedules_run(cli::ArgMatches& matches, Context& context) {
    if (cli::chosen_verb(matches, verbs) == nullptr) {
        schedules_list(cli::SchedulesListArgs{}, context);
        return;
    }
    cli::run_verb(matches, verbs, context);
}

}  // namespace

extern const cli::Family schedules_family;
const cli::Family schedules_family{"schedules",
                                   {},
                                   "Durable recurring Quorel automations",
                                   "",
                                   cli::SubcommandNeed::Optional,
                                   cli::declare_verbs_of<verbs>,
                                   cli::Road::Client,
                                   schedules_run};

}  // namespace tolv
