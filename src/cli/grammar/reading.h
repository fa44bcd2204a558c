// What family readers share: the error a reader raises when the matches do not hold what the
// declarations promise, and typed take-outs by argument id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/parser/parser.h"

namespace tolv::cli {

// Raised by a reader; `cli_try_parse` renders it against the root command.
struct ReadError {
    ErrorKind kind;
    std::string message;
};

[[noreturn]] void throw_missing_subcommand();                      // "a subcommand is required but one was not provided"
[[noreturn]] void throw_unrecognized_subcommand(std::string_view name);  // "the subcommand '{name}' wasn't recognized"
[[noreturn]] void throw_missing_argument(std::string_view id);     // "the following required argument was not provided: {id}"

// Required values: a missing one raises the missing-required-argument error naming the id.
std::string required_text(const ArgMatches& matches, std::string_view id);
// A flag always holds true or false after a match, so an absent one means the declarations drifted
// from the record: it raises the missing-argument error naming the id instead of reading as false.
bool required_flag(const ArgMatches& matches, std::string_view id);
// An unsigned 32-bit option that is always present (given or defaulted); its declared kind keeps it
// within 32 bits.
std::uint32_t required_u32(const ArgMatches& matches, std::string_view id);

// The reader of a verb that declares no arguments (yet): its record is the empty default.
template <class Args>
Args read_nothing(const ArgMatches&) {
    return Args{};
}

// The chosen subcommand, moved out; raises the missing-subcommand error when there is none.
std::pair<std::string, ArgMatches> required_subcommand(ArgMatches& matches);

// For a family whose subcommand is optional: the chosen subcommand, moved out, when `known` accepts
// its name; none when there is none or the family does not know it (its default then applies).
std::optional<std::pair<std::string, ArgMatches>> take_known_subcommand(ArgMatches& matches,
                                                                        bool (*known)(std::string_view name));

}  // namespace tolv::cli
