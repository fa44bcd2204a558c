#include "commands/memories/memories.h"

#include "core/dispatch/pending.h"

namespace tolv {

void memories_update(const cli::MemUpdateArgs&, const ApiClient&, bool, Streams&) { handler_not_built("memories update"); }

}  // namespace tolv
