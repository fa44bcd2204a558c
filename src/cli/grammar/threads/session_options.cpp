#include "cli/grammar/threads/session_options.h"

#include <cstdint>
#include <limits>

namespace tolv::cli::threads_grammar {

Arg checkpoint_batch_size_option(DefaultSlot slot) {
    return Arg::option("checkpoint_batch_size")
        .long_name("checkpoint-batch-size")
        .u64()
        .range(1, std::numeric_limits<std::int64_t>::max())
        .default_value(default_text(slot))
        .hidden()
        .requires_arg("checkpointed")
        .help("Maximum normalized messages in one checkpointed upload");
}

void add_provenance_options(Command& command, const char* agent_id_help) {
    command.arg(
        Arg::option("space").long_name("space").help("Space name or alias, resolved once to an exact stored ID"));
    command.arg(Arg::option("space_id").long_name("space-id"));
    command.arg(Arg::option("agent_id").long_name("agent-id").help(agent_id_help));
    command.arg(Arg::option("host_agent_id")
                    .long_name("host-agent-id")
                    .hidden()
                    .help("Advanced external/host-local agent alias. Hidden from normal help. Falls back to env "
                          "`TOLV_HOST_AGENT_ID`"));
}

}  // namespace tolv::cli::threads_grammar
