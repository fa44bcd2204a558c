#include "commands/memories/memories.h"

#include "core/dispatch/pending.h"

namespace tolv {

void memories_add(const cli::MemAddArgs&, const ApiClient&, bool, Streams&) { handler_not_built("memories add"); }

}  // namespace tolv
