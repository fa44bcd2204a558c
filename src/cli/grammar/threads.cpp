#include "cli/grammar/threads.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void threads_augment(Command&) {}

Threads threads_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
