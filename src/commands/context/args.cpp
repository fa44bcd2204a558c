#include "commands/context/args.h"

#include "cli/grammar/space_options.h"

namespace tolv::cli {

void declare_ctx_args(Command& command) {
    command.group("CtxArgs", {"agent_id", "source_app", "host_agent_id", "no_working_memory", "space", "space_id"});
    command.arg(Arg::option("agent_id").long_name("agent-id").value_name("AGENT_ID").help("Agent identity id/slug"));
    command.arg(
        Arg::option("source_app").long_name("source-app").value_name("SOURCE_APP").help("Calling app/source hint"));
    command.arg(Arg::option("host_agent_id")
                    .long_name("host-agent-id")
                    .value_name("HOST_AGENT_ID")
                    .help("Host-local agent id"));
    command.arg(Arg::flag("no_working_memory")
                    .long_name("no-working-memory")
                    .help("Omit Working Memory preview from the bundle"));
    add_space_options(command, space_resolved_help, "Space id override");
}

CtxArgs read_ctx_args(const ArgMatches& matches) {
    CtxArgs args;
    args.agent_id = matches.get_text("agent_id");
    args.source_app = matches.get_text("source_app");
    args.host_agent_id = matches.get_text("host_agent_id");
    args.no_working_memory = matches.get_flag("no_working_memory");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

}  // namespace tolv::cli
