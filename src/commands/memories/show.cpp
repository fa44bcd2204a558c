#include "commands/memories/memories.h"

#include "core/dispatch/pending.h"

namespace tolv {

void memories_show(const cli::MemShowArgs&, const ApiClient&, bool, Streams&) { handler_not_built("memories show"); }

}  // namespace tolv
