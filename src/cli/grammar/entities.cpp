#include "cli/grammar/entities.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void entities_augment(Command&) {}

EntitiesCommand entities_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
