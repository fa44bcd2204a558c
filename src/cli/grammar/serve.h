// Grammar of `serve`: declarations and the reader of its record.
#pragma once

#include "cli/parser/parser.h"

namespace tolv::cli {

// Not declared yet: the family's arguments come with its own grammar.
struct Serve {};

// Adds the family's argument group, arguments and subcommands to its top-level command.
void serve_augment(Command& command);
// Reads the family's record out of its matches; raises ReadError (cli/grammar/reading.h).
Serve serve_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
