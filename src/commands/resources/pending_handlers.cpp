/*
 * Ignores its arguments and hands the command name to handler_not_built.
 */
#include "commands/resources/resources.h"

#include "commands/pending.h"

namespace tolv {

void resources_get(const cli::ResourceGetArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("resources get");
}

}  // namespace tolv
