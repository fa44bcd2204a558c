#include "cli/grammar/working_memory.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void working_memory_augment(Command&) {}

WorkingMemory working_memory_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
