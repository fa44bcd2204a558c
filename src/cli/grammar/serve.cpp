#include "cli/grammar/serve.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void serve_augment(Command&) {}

Serve serve_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
