// Options that `threads save` and `threads sync` declare alike: the checkpoint batch size and the
// trailing Space and agent provenance options.
#pragma once

#include <cstdint>

#include "cli/grammar/defaults.h"
#include "cli/parser/parser.h"

namespace tolv::cli::threads_grammar {

// `--checkpoint-batch-size`: hidden, only with `--checkpointed`, at least 1 (a batch of 0 messages
// would never advance the upload).
Arg checkpoint_batch_size_option(DefaultSlot slot);
// Its value: given or defaulted, always present after a successful parse.
std::uint64_t required_checkpoint_batch_size(const ArgMatches& matches);

// `--space`, `--space-id`, `--agent-id` (with its command's help text) and the hidden `--host-agent-id`.
void add_provenance_options(Command& command, const char* agent_id_help);

}  // namespace tolv::cli::threads_grammar
