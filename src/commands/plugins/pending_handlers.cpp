/*
 * Passes this plugins_check overload on to handler_not_built, which throws.
 */
#include "commands/plugins/plugins.h"

#include "commands/pending.h"

namespace tolv {

void plugins_check(bool, Streams&, const Env&) {
    handler_not_built("plugins check");
}

}  // namespace tolv
