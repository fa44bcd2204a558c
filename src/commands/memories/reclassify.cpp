#include "commands/memories/memories.h"

#include "core/dispatch/pending.h"

namespace tolv {

void memories_reclassify_types(const cli::MemReclassifyArgs&, const ApiClient&, bool, Streams&) { handler_not_built("memories reclassify-types"); }

}  // namespace tolv
