#include "cli/grammar/config.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void config_augment(Command&) {}

ConfigCommand config_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
