/*
 * Declares no arguments for `resources`, so its reader returns an empty record.
 */
#include "cli/grammar/resources.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void resources_augment(Command&) {}

ResourcesCommand resources_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
