#include "cli/grammar/ontology.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void ontology_augment(Command&) {}

Ontology ontology_from_arg_matches(ArgMatches&) { return {}; }

}  // namespace tolv::cli
