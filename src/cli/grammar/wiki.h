// Grammar of `wiki`: declarations and the reader of its record.
#pragma once

#include "cli/parser/parser.h"

namespace tolv::cli {

// Not declared yet: the family's arguments come with its own grammar.
struct Wiki {};

// Adds the family's argument group, arguments and subcommands to its top-level command.
void wiki_augment(Command& command);
// Reads the family's record out of its matches; raises ReadError (cli/grammar/reading.h).
Wiki wiki_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
