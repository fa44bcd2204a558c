// The command family of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/working_memory.h"
#include "commands/working_memory/working_memory.h"
#include "core/context.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

constexpr std::string_view working_memory_aliases[] = {"wm"};

void working_memory_run(cli::ArgMatches& matches, Context& context) {
    const cli::WorkingMemory record = cli::working_memory_from_arg_matches(matches);
    const auto& wm = record;
    const ApiClient& c = context.client();
    const bool j = context.json();
    Streams& io = context.streams();
    // Every verb works in one Space, resolved once before any Working Memory request; a refusal of the
    // selection ends the command here.
    const std::optional<std::string> space_id = resolve_space(wm.space, wm.space_id, c);
    if (!wm.command) {
        wm_read(c, wm.date, space_id, j, io);
        return;
    }
    std::visit(Overloaded{
                   [&](const cli::WmRead&) { wm_read(c, wm.date, space_id, j, io); },
                   [&](const cli::WmEditArgs& a) { wm_edit(c, a, space_id, j, io); },
                   [&](const cli::WmPatchArgs& a) { wm_patch(c, a, space_id, j, io); },
                   [&](const cli::WmHistoryArgs& a) { wm_history(c, a, space_id, j, io); },
               },
               *wm.command);
}

}  // namespace

extern const cli::Family working_memory_family;
const cli::Family working_memory_family{"working-memory", working_memory_aliases, "Working Memory \u2014 daily focus surface", "", cli::SubcommandNeed::Optional, cli::working_memory_augment, cli::Road::Client, working_memory_run};

}  // namespace tolv
