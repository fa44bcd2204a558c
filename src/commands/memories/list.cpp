#include "commands/memories/memories.h"

#include "core/dispatch/pending.h"

namespace tolv {

void memories_list(const cli::MemListArgs&, const ApiClient&, bool, Streams&) { handler_not_built("memories list"); }

}  // namespace tolv
