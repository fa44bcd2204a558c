#include "cli/grammar/tui.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void tui_augment(Command&) {}

Tui tui_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
