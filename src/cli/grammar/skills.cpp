#include "cli/grammar/skills.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void skills_augment(Command&) {}

Skills skills_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
