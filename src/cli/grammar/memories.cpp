#include "cli/grammar/memories.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void memories_augment(Command&) {}

Memories memories_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
