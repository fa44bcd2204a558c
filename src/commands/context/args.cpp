/*
 * Binds each context option to the CtxArgs member that receives its value; the space options come
 * from the shared add_space_options helper, given the help texts for this command.
 */
#include "commands/context/args.h"

#include "cli/grammar/space_options.h"

namespace tolv::cli {

void declare_ctx_args(Fields<CtxArgs>& f) {
    f.option(&CtxArgs::agent_id, "agent_id").help("Agent identity id/slug");
    f.option(&CtxArgs::source_app, "source_app").help("Calling app/source hint");
    f.option(&CtxArgs::host_agent_id, "host_agent_id").help("Host-local agent id");
    f.flag(&CtxArgs::no_working_memory, "no_working_memory").help("Omit Working Memory preview from the bundle");
    add_space_options(f, space_resolved_help, "Space id override");
}

}  // namespace tolv::cli
