#include "cli/grammar/spaces.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void spaces_augment(Command&) {}

Spaces spaces_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
