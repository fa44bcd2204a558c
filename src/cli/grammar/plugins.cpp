#include "cli/grammar/plugins.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void plugins_augment(Command&) {}

Plugins plugins_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
