/*
 * Adds nothing to the command; the record keeps its initial values.
 */
#include "cli/grammar/export.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void export_augment(Command&) {}

ExportArgs export_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
