/*
 * Adds nothing to the command and returns a value-initialized Context.
 */
#include "cli/grammar/context.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void context_augment(Command&) {}

Context context_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
