// Grammar of `plugins`: declarations and the reader of its record.
#pragma once

#include "cli/parser/parser.h"

namespace tolv::cli {

// Not declared yet: the family's arguments come with its own grammar.
struct Plugins {};

// Adds the family's argument group, arguments and subcommands to its top-level command.
void plugins_augment(Command& command);
// Reads the family's record out of its matches; raises ReadError (cli/grammar/reading.h).
Plugins plugins_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
