#include "cli/grammar/key.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void key_augment(Command&) {}

KeyArgs key_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
