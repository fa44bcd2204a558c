// `working-memory` and its verbs: each runs in the one Space the family's options select.
#include "cli/grammar/reading.h"
#include "commands/working_memory/working_memory.h"
#include "core/context.h"
#include "core/space/resolve_space.h"

namespace tolv {

void working_memory_run(cli::ArgMatches& matches, Context& ctx) {
    const cli::WorkingMemoryOptions options = cli::read_record<cli::WorkingMemoryOptions>(matches);
    // Every verb works in one Space, resolved once before any Working Memory request; a refusal of the
    // selection ends the command here.
    const WmSpace space_id = resolve_space(options.space, options.space_id, ctx.client());
    const std::string* verb = matches.subcommand_name();
    // Without a verb the document is read, as `read` reads it.
    if (verb == nullptr || *verb == "read") {
        wm_read(options.date, space_id, ctx);
        return;
    }
    auto [name, sub] = cli::required_subcommand(matches);
    if (name == "edit") {
        wm_edit(cli::read_record<cli::WmEditArgs>(sub), space_id, ctx);
    } else if (name == "patch") {
        wm_patch(cli::read_record<cli::WmPatchArgs>(sub), space_id, ctx);
    } else if (name == "history") {
        wm_history(cli::read_record<cli::WmHistoryArgs>(sub), space_id, ctx);
    }
}

}  // namespace tolv
