#include "cli/grammar/fs.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void fs_augment(Command&) {}

Fs fs_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
