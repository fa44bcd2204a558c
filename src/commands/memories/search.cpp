#include "commands/memories/memories.h"

#include "core/dispatch/pending.h"

namespace tolv {

void memories_search(const cli::MemSearchArgs&, const ApiClient&, bool, Streams&) { handler_not_built("memories search"); }

}  // namespace tolv
