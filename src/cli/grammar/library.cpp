#include "cli/grammar/library.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void library_augment(Command&) {}

Library library_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
