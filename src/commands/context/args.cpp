#include "commands/context/args.h"

#include "cli/grammar/space_options.h"

namespace tolv::cli {

void declare_ctx_args(Command& command) {
    Fields<CtxArgs> f{command};
    f.option(&CtxArgs::agent_id, "agent_id")
        .long_name("agent-id")
        .value_name("AGENT_ID")
        .help("Agent identity id/slug");
    f.option(&CtxArgs::source_app, "source_app")
        .long_name("source-app")
        .value_name("SOURCE_APP")
        .help("Calling app/source hint");
    f.option(&CtxArgs::host_agent_id, "host_agent_id")
        .long_name("host-agent-id")
        .value_name("HOST_AGENT_ID")
        .help("Host-local agent id");
    f.flag(&CtxArgs::no_working_memory, "no_working_memory")
        .long_name("no-working-memory")
        .help("Omit Working Memory preview from the bundle");
    add_space_options(f, space_resolved_help, "Space id override");
}

}  // namespace tolv::cli
