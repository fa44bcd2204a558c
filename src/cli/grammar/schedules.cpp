#include "cli/grammar/schedules.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void schedules_augment(Command&) {}

Schedules schedules_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
