// `memories reclassify-types` with the clock of the caller's choice: the handler passes the steady
// clock; tests pass one whose sleep only moves time forward.
#pragma once

#include "cli/grammar/memories/move_reclassify.h"
#include "commands/memories/reclassify_clock.h"

namespace tolv {

class ApiClient;
struct Streams;

void run_reclassify_types(const cli::MemReclassifyArgs& args, const ApiClient& client, bool json, Streams& io,
                          WaitClock& clock);

}  // namespace tolv
