#include "cli/grammar/graph.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void graph_augment(Command&) {}

Graph graph_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
