#include "cli/grammar/models.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void models_augment(Command&) {}

Models models_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
