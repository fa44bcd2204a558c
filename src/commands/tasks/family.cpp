// The `tasks` family: one read-only overview, no verbs and no arguments.
#include "cli/family.h"

namespace tolv {

extern const cli::Family tasks_family;
const cli::Family tasks_family{
    "tasks",
    {},
    "What is in flight: running, queued, scheduled once, and recurring",
    "What is in flight: running, queued, scheduled once, and recurring.\n\nA read-only view over work that already "
    "exists elsewhere. Pause or resume a recurring task with `tolv schedules`; this command only shows.",
    cli::SubcommandNeed::None,
    nullptr,
    cli::Road::Client,
    cli::verb_not_built};

}  // namespace tolv
