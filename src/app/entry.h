// The process entry: parse, dispatch, report, exit code.
#pragma once

#include <string>
#include <vector>

#include "cli/family.h"
#include "cli/parser/parser.h"

namespace tolv {

struct RunParts;
struct Streams;

// The whole run of the program over these families; returns the process's exit code.
int run_main(int argc, char** argv, cli::Families families);

// One command line (argv[0] the program path) run over the given parts, as the process runs it:
// parse, build the client on the client road, run the family, report errors, the update notice.
// Returns the exit code. In-process tests run whole command lines through here.
int run_command_line(cli::Families families, const std::vector<std::string>& argv, const RunParts& parts);

// Writes the report of a command-line error and returns the exit code: help and version on stdout
// with 0; anything else as the parser's message and a "hint:" line on stderr, or as the
// bad_arguments object on stdout when `--json`/`-j` stands among the raw arguments, with 2.
int report_cli_parse_error(const cli::ParseError& error, const std::vector<std::string>& raw_args, Streams& io);

// Whether any raw argument is exactly "--json" or "-j" (program path included in `raw_args`).
bool args_request_json(const std::vector<std::string>& raw_args);

// The hint of a command-line error (the four fixed texts).
std::string cli_error_hint(cli::ErrorKind kind, const std::string* invalid_arg);

}  // namespace tolv
