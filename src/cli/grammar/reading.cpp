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

std::string required_text(const ArgMatches& matches, std::string_view id) {
    auto value = matches.get_text(id);
    if (!value) {
        throw_missing_argument(id);
    }
    return std::move(*value);
}

bool required_flag(const ArgMatches& matches, std::string_view id) {
    if (!matches.contains(id)) {
        throw_missing_argument(id);
    }
    return matches.get_flag(id);
}

std::uint32_t required_u32(const ArgMatches& matches, std::string_view id) {
    const auto value = matches.get_int(id);
    if (!value) {
        throw_missing_argument(id);
    }
    // The declared kind and range keep the value within 32 bits, so the narrowing loses no digits.
    return static_cast<std::uint32_t>(*value);
}

std::pair<std::string, ArgMatches> required_subcommand(ArgMatches& matches) {
    auto sub = matches.take_subcommand();
    if (!sub) {
        throw_missing_subcommand();
    }
    return std::move(*sub);
}

std::optional<std::pair<std::string, ArgMatches>> take_known_subcommand(ArgMatches& matches,
                                                                        bool (*known)(std::string_view name)) {
    const std::string* name = matches.subcommand_name();
    if (name == nullptr || !known(*name)) {
        return std::nullopt;
    }
    return matches.take_subcommand();
}

}  // namespace tolv::cli
