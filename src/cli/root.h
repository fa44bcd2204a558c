// The root of the command line: `tolv` with its global options and one entry per family. A family's
// own grammar is declared only when the command line reaches it.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/family.h"
#include "cli/parser/parser.h"

namespace tolv::cli {

struct ReadError;

// The root command with every family in order, each declared when reached.
Command root_command(Families families);

// A command line that matched: the global options, the chosen family and its matches.
struct CommandLine {
    std::optional<std::string> api;  // --api-url / --api, as typed
    bool json = false;               // --json / -j, at any depth
    // Names of the chosen commands from the top level down, aliases resolved ("memories", "search").
    std::vector<std::string> command_path;
    const Family* family = nullptr;
    ArgMatches matches;  // the family's own
};

// Matches `argv` (argv[0] the program path). Help and version requests come back as errors of their
// own kinds; nothing is printed here.
std::variant<CommandLine, ParseError> parse_command_line(Families families, const std::vector<std::string>& argv);

// A reader's error rendered as the parser renders its own, against the root command.
ParseError render_read_error(Families families, const std::vector<std::string>& argv, const ReadError& error);

}  // namespace tolv::cli
