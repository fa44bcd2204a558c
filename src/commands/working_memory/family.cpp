// The `working-memory` family: the daily Working Memory document of one Space.
#include "cli/family.h"
#include "cli/grammar/named_subcommands.h"
#include "commands/working_memory/args.h"
#include "core/context.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

constexpr std::string_view working_memory_aliases[] = {"wm"};

const cli::Verb verbs[] = {
    {"read", "Read working memory (default)", nullptr,
     cli::read_then_not_built<cli::WmRead, cli::read_no_arguments<cli::WmRead>>},
    {"edit", "Edit working memory (set from -m)", cli::declare_wm_edit,
     cli::read_then_not_built<cli::WmEditArgs, cli::read_wm_edit>},
    {"patch", "Update a single WM section without affecting the rest", cli::declare_wm_patch,
     cli::read_then_not_built<cli::WmPatchArgs, cli::read_wm_patch>},
    {"history", "List archived dates", cli::declare_wm_history,
     cli::read_then_not_built<cli::WmHistoryArgs, cli::read_wm_history>},
};

void declare(cli::Command& command) {
    cli::declare_working_memory_options(command);
    cli::declare_verbs(command, verbs);
}

void run(cli::ArgMatches& matches, Context& context) {
    const cli::WorkingMemoryOptions options = cli::read_working_memory_options(matches);
    const cli::Verb* verb = cli::chosen_verb(matches, verbs);
    // Every verb works in one Space, resolved once before any Working Memory request; a refusal of the
    // selection ends the command here.
    resolve_space(options.space, options.space_id, context.client());
    if (verb == nullptr) {
        // Without a verb the document is read, as `read` reads it.
        context.not_built("working-memory read");
    }
    cli::run_verb(matches, verbs, context);
}

}  // namespace

extern const cli::Family working_memory_family;
const cli::Family working_memory_family{"working-memory", working_memory_aliases, "Working Memory \u2014 daily focus surface", "", cli::SubcommandNeed::Optional, declare, cli::Road::Client, run};

}  // namespace tolv
