#include "cli/grammar/team.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void team_augment(Command&) {}

TeamCommand team_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
