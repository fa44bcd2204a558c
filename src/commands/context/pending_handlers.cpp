/*
 * Defines the bundle entry point as one call of handler_not_built with the command's name.
 */
#include "commands/context/context.h"

#include "commands/pending.h"

namespace tolv {

void context_bundle(const cli::CtxArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("context");
}

}  // namespace tolv
