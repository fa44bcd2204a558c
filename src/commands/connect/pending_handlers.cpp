/*
 * Handles `connect` by handing its name to `handler_not_built`, ignoring every argument.
 */
#include "commands/connect/connect.h"

#include "commands/pending.h"

namespace tolv {

void connect(const cli::ConnectArgs&, bool, Streams&, const Env&) {
    handler_not_built("connect");
}

}  // namespace tolv
