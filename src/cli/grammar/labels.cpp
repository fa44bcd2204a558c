#include "cli/grammar/labels.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void labels_augment(Command&) {}

LabelsCommand labels_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
