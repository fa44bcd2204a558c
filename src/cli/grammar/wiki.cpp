#include "cli/grammar/wiki.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void wiki_augment(Command&) {}

Wiki wiki_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
