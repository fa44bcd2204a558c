// The `schedules` family: its verbs in help order. Without a verb it lists.
#include "cli/family.h"
#include "core/context.h"
#include "cli/grammar/reading.h"
#include "commands/schedules/args.h"

namespace tolv {
namespace {

// A verb declared by name only, whose handler is not built yet.
template <class Args>
constexpr auto named = cli::read_then_not_built<Args, cli::read_nothing<Args>>;

const cli::Verb verbs[] = {
    {"list", "", nullptr, named<cli::SchedulesListArgs>},
    {"show", "", nullptr, named<cli::ScheduleIdArgs>},
    {"preview", "", nullptr, named<cli::SchedulePreviewArgs>},
    {"create", "", nullptr, named<cli::ScheduleCreateArgs>},
    {"edit", "", nullptr, named<cli::ScheduleEditArgs>},
    {"confirm", "", nullptr, named<cli::ScheduleConfirmArgs>},
    {"pause", "", nullptr, named<cli::ScheduleIdArgs>},
    {"resume", "", nullptr, named<cli::ScheduleIdArgs>},
    {"runs", "", nullptr, named<cli::ScheduleRunsArgs>},
    {"delete", "", nullptr, named<cli::ScheduleDeleteArgs>},
};

void schedules_declare(cli::Command& command) {
    cli::declare_verbs(command, verbs);
}

void schedules_run(cli::ArgMatches& matches, Context& context) {
    if (cli::chosen_verb(matches, verbs) == nullptr) {
        // `schedules` alone is `schedules list` with `all` off, and fails as that does until the
        // listing is built.
        context.not_built("schedules list");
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
                                   schedules_declare,
                                   cli::Road::Client,
                                   schedules_run};

}  // namespace tolv
