// The `tasks` family: one read-only overview, no verbs and no arguments.
#include "cli/family.h"
#include "commands/tasks/tasks.h"

namespace tolv {
namespace {

void run(cli::ArgMatches&, Context& context) {
    tasks_overview(context);
}

}  // namespace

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
    run};

}  // namespace tolv
