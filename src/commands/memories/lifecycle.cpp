#include "commands/memories/memories.h"

#include "core/dispatch/pending.h"

namespace tolv {

void memories_archive(const cli::MemArchiveArgs&, const ApiClient&, bool, Streams&) { handler_not_built("memories archive"); }

void memories_deprecate(const cli::MemDeprecateArgs&, const ApiClient&, bool, Streams&) { handler_not_built("memories deprecate"); }

void memories_supersede(const cli::MemSupersedeArgs&, const ApiClient&, bool, Streams&) { handler_not_built("memories supersede"); }

}  // namespace tolv
