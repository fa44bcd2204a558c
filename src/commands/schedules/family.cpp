// The command family of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/schedules.h"
#include "commands/schedules/schedules.h"
#include "core/context.h"

namespace tolv {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

void schedules_run(cli::ArgMatches& matches, Context& context) {
    const cli::Schedules record = cli::schedules_from_arg_matches(matches);
    using S = cli::SchedulesCommand;
    const ApiClient& c = context.client();
    const bool j = context.json();
    Streams& io = context.streams();
    const auto& schedules = record;
    if (!schedules.command) {
        cli::SchedulesListArgs defaults;
        defaults.all = false;
        schedules_list(defaults, c, j, io);
        return;
    }
    std::visit(Overloaded{
                   [&](const S::List& v) { schedules_list(v.args, c, j, io); },
                   [&](const S::Show& v) { schedules_show(v.args, c, j, io); },
                   [&](const S::Preview& v) { schedules_preview(v.args, c, j, io); },
                   [&](const S::Create& v) { schedules_create(v.args, c, j, io); },
                   [&](const S::Edit& v) { schedules_edit(v.args, c, j, io); },
                   [&](const S::Confirm& v) { schedules_confirm(v.args, c, j, io); },
                   [&](const S::Pause& v) { schedules_pause(v.args, c, j, io); },
                   [&](const S::Resume& v) { schedules_resume(v.args, c, j, io); },
                   [&](const S::Runs& v) { schedules_runs(v.args, c, j, io); },
                   [&](const S::Delete& v) { schedules_delete(v.args, c, j, io); },
               },
               schedules.command->value);
}

}  // namespace

extern const cli::Family schedules_family;
const cli::Family schedules_family{"schedules", {}, "Durable recurring Quorel automations", "", cli::SubcommandNeed::Optional, cli::schedules_augment, cli::Road::Client, schedules_run};

}  // namespace tolv
