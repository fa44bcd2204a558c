// The once-a-day notice of a newer client release, run after a successful command: it refreshes the
// update state (core/update_check.h) from the package index at most once a day and hints at most
// once a day, only to a person at a terminal.
//
// Everything runs on the run's `Context` (clock, file system, environment, transport), so tests need
// neither the network nor waiting. The notice never changes a command's output or exit code: each of
// its failures is swallowed.
#pragma once

#include "core/update_check.h"

namespace tolv {

class Context;
class Env;

// Whether TOLV_NO_UPDATE_NOTICE or CI says yes: set, valid text, and after trimming neither empty,
// "0" nor "false" in any case.
bool update_notice_disabled_by_env(const Env& env);

// The last step of a successful run, after stdout was flushed: refreshes the cache when a day has
// passed since the last check and prints the hint on stderr at most once a day, only to a person at a
// terminal. `status` (is_status) refreshes the cache even when no hint may be shown.
void maybe_print_update_notice(Context& ctx, bool is_status);

}  // namespace tolv
