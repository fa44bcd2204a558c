// What the readers of the matches share: the error raised when the matches do not hold what the
// declarations promise, the flag and subcommand take-outs.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "cli/parser/parser.h"

namespace tolv::cli {

// Raised by a reader; `cli_try_parse` renders it against the root command.
struct ReadError {
    ErrorKind kind;
    std::string message;
};

// "a subcommand is required but one was not provided"
[[noreturn]] void throw_missing_subcommand();
// "the subcommand '{name}' wasn't recognized"
[[noreturn]] void throw_unrecognized_subcommand(std::string_view name);
// "the following required argument was not provided: {id}"
[[noreturn]] void throw_missing_argument(std::string_view id);

// A flag always holds true or false after a match, so an absent one means the declarations drifted
// from the record: it raises the missing-argument error naming the id instead of reading as false.
bool required_flag(const ArgMatches& matches, std::string_view id);
// The chosen subcommand, moved out; raises the missing-subcommand error when there is none.
std::pair<std::string, ArgMatches> required_subcommand(ArgMatches& matches);

}  // namespace tolv::cli
