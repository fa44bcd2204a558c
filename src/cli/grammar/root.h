// The root of the command line: `tolv` with its global options and every top-level command.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "cli/commands.h"
#include "cli/parser/parser.h"

namespace tolv::cli {

inline constexpr const char* program_version = "0.10.83";

// A fresh declaration of the whole command tree.
Command cli_command();

// Matches `argv` (argv[0] the program path) and reads the `Cli` record. Help and version requests
// come back as errors of their own kinds; nothing is printed here.
std::variant<Cli, ParseError> cli_try_parse(const std::vector<std::string>& argv);

}  // namespace tolv::cli
