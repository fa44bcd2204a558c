#include "cli/grammar/communities.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void communities_augment(Command&) {}

Communities communities_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
