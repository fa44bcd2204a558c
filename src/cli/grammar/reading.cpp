/*
 * Gives the record readers one way to fail: each helper throws a ReadError whose kind and message
 * cli_try_parse later renders.
 */
#include "cli/grammar/reading.h"

namespace tolv::cli {

void throw_missing_subcommand() {
    throw ReadError{ErrorKind::MissingSubcommand, "a subcommand is required but one was not provided"};
}

void throw_unrecognized_subcommand(std::string_view name) {
    throw ReadError{ErrorKind::InvalidSubcommand, "the subcommand '" + std::string(name) + "' wasn't recognized"};
}

void throw_missing_argument(std::string_view id) {
    throw ReadError{ErrorKind::MissingRequiredArgument,
                    "the following required argument was not provided: " + std::string(id)};
}

bool required_flag(const ArgMatches& matches, std::string_view id) {
    // Tested before get_flag so that a missing declaration surfaces as an error naming the id.
    if (!matches.contains(id)) {
        throw_missing_argument(id);
    }
    return matches.get_flag(id);
}

std::pair<std::string, ArgMatches> required_subcommand(ArgMatches& matches) {
    auto sub = matches.take_subcommand();
    if (!sub) {
        throw_missing_subcommand();
    }
    // Moving from the local optional hands the nested matches to the caller without a copy.
    return std::move(*sub);
}

}  // namespace tolv::cli
