#include "commands/memories/memories.h"

#include "core/dispatch/pending.h"

namespace tolv {

void memories_move(const cli::MemMoveArgs&, const ApiClient&, bool, Streams&) { handler_not_built("memories move"); }

}  // namespace tolv
