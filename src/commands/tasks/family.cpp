// The command family of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "commands/tasks/tasks.h"
#include "core/context.h"

namespace tolv {
namespace {

void tasks_run(cli::ArgMatches&, Context& context) {
    tasks_overview(context.client(), context.json(), context.streams());
}

}  // namespace

extern const cli::Family tasks_family;
const cli::Family tasks_family{"tasks", {}, "What is in flight: running, queued, scheduled once, and recurring", "What is in flight: running, queued, scheduled once, and recurring.\n\nA read-only view over work that already "
     "exists elsewhere. Pause or resume a recurring task with `tolv schedules`; this command only shows.", cli::SubcommandNeed::None, nullptr, cli::Road::Client, tasks_run};

}  // namespace tolv
