#include "cli/grammar/threads/session_options.h"

#include <cstdint>
#include <limits>

#include "cli/grammar/reading.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli::threads_grammar {

Arg checkpoint_batch_size_option(DefaultSlot slot) {
    return Arg::option("checkpoint_batch_size")
        .long_name("checkpoint-batch-size")
        // Read through the signed kind: it is the one whose range the parser checks, so a batch of
        // 0 is refused with the range message. Sizes beyond the signed maximum are no real batch.
        .i64()
        .range(1, std::numeric_limits<std::int64_t>::max())
        .default_value(default_text(slot))
        .hidden()
        .requires_arg("checkpointed")
        .help("Maximum normalized messages in one checkpointed upload");
}

std::uint64_t required_checkpoint_batch_size(const ArgMatches& matches) {
    // The declared range keeps the number positive.
    return static_cast<std::uint64_t>(required_int(matches, "checkpoint_batch_size"));
}

void add_provenance_options(Command& command, const char* agent_id_help) {
    add_space_options(command, space_resolved_help);
    command.arg(Arg::option("agent_id").long_name("agent-id").help(agent_id_help));
    command.arg(Arg::option("host_agent_id")
                    .long_name("host-agent-id")
                    .hidden()
                    .help("Advanced external/host-local agent alias. Hidden from normal help. Falls back to env "
                          "`TOLV_HOST_AGENT_ID`"));
}

}  // namespace tolv::cli::threads_grammar
