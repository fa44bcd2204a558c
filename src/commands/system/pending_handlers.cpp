/*
 * Gives the three entry points of this folder bodies that only pass the command's own name to
 * handler_not_built.
 */
#include "commands/system/system.h"

#include "commands/pending.h"

namespace tolv {

void status_show(const ApiClient&, ApiUrlSource, bool, Streams&) {
    handler_not_built("status");
}

void stats_show(const ApiClient&, bool, Streams&) {
    handler_not_built("stats");
}

void key_command(const cli::KeyArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("key");
}

}  // namespace tolv
