#include "commands/memories/memories.h"

#include "core/dispatch/pending.h"

namespace tolv {

void memories_delete(const cli::MemDeleteArgs&, const ApiClient&, bool, Streams&) { handler_not_built("memories delete"); }

void memories_forget(const cli::MemForgetArgs&, const ApiClient&, bool, Streams&) { handler_not_built("memories forget"); }

}  // namespace tolv
