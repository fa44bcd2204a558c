// The `schedules` family: its verbs in help order. Without a verb it lists.
#include "cli/family.h"

#include "commands/schedules/schedules.h"
#include "core/context.h"

namespace tolv {
namespace {

// Maps each verb name to its help line and handler, and publishes the table as one command family.
// The same array feeds both declaration and dispatch, so a verb added here reaches the two
// together. When no verb is given, dispatch falls back to the list handler with default arguments.
const cli::Verb schedules_verbs[] = {
    {"list", "List recurring tasks (default)", cli::handler<schedules_list>},
    {"show", "Show one task and its frozen authority", cli::handler<schedules_show>},
    {"preview", "Preview future wall-clock occurrences without creating a task", cli::handler<schedules_preview>},
    {"create", "Create a draft recurring task. Confirm it separately before it runs", cli::handler<schedules_create>},
    {"edit", "Edit a task. Permission-sensitive changes pause it for confirmation", cli::handler<schedules_edit>},
    {"confirm", "Review and activate a draft or changed task", cli::handler<schedules_confirm>},
    {"pause", "Pause future occurrences", cli::handler<schedules_pause>},
    {"resume", "Resume a paused task whose authority is still valid", cli::handler<schedules_resume>},
    {"runs", "Show recent occurrence outcomes", cli::handler<schedules_runs>},
    {"delete", "Delete a recurring task", cli::handler<schedules_delete>},
};

}  // namespace

// A const object at namespace scope has internal linkage by default. This extern declaration ahead
// of the definition gives it external linkage, so other translation units can refer to it.
extern const cli::Family schedules_family;
const cli::Family schedules_family{
    .name = "schedules",
    .about = "Durable recurring Quorel automations",
    .need = cli::SubcommandNeed::Optional,
    .declare = cli::declare_verbs_of<schedules_verbs>,
    .road = cli::Road::Client,
    .run = cli::run_verb_or<schedules_verbs, cli::run_with_defaults<schedules_list>>,
};

}  // namespace tolv
