/*
 * Declares no arguments and returns a default-initialised record, leaving the matches unread.
 */
#include "cli/grammar/ask.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void ask_augment(Command&) {}

AskArgs ask_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
