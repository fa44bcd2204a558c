#include "commands/memories/memories.h"

#include "core/dispatch/pending.h"

namespace tolv {

void memories_evolves_revise(const cli::MemEvolvesReviseArgs&, const ApiClient&, bool, Streams&) { handler_not_built("memories evolves revise"); }

}  // namespace tolv
