#include "cli/grammar/rules.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void rules_augment(Command&) {}

Rules rules_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
