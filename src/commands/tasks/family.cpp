// The `tasks` family: one read-only overview, no verbs and no arguments.
#include "cli/family.h"

#include "commands/tasks/tasks.h"

namespace tolv {
extern const cli::Family tasks_family;
const cli::Family tasks_family{
    .name = "tasks",
    .about = "What is in flight: running, queued, scheduled once, and recurring",
    .long_about =
        "What is in flight: running, queued, scheduled once, and recurring.\n\nA read-only view over work that already "
        "exists elsewhere. Pause or resume a recurring task with `tolv schedules`; this command only shows.",
    .need = cli::SubcommandNeed::None,
    .road = cli::Road::Client,
    .run = cli::just<tasks_overview>,
};

}  // namespace tolv
