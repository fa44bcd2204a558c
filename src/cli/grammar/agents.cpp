#include "cli/grammar/agents.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void agents_augment(Command&) {}

Agents agents_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
