/*
 * Adds nothing to the command; the record keeps its initial values, `mode` being "merge".
 */
#include "cli/grammar/import.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void import_augment(Command&) {}

ImportArgs import_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
