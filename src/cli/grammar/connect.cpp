/*
 * Adds nothing to the command and returns a value-initialized ConnectArgs.
 */
#include "cli/grammar/connect.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void connect_augment(Command&) {}

ConnectArgs connect_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
