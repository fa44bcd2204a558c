// Grammar of `skills`: declarations and the reader of its record.
#pragma once

#include "cli/parser/parser.h"

namespace tolv::cli {

// Not declared yet: the family's arguments come with its own grammar.
struct Skills {};

// Adds the family's argument group, arguments and subcommands to its top-level command.
void skills_augment(Command& command);
// Reads the family's record out of its matches; raises ReadError (cli/grammar/reading.h).
Skills skills_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
