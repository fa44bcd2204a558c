#include "cli/grammar/reading.h"

#include <stdexcept>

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

std::int64_t required_int(const ArgMatches& matches, std::string_view id) {
    auto value = matches.get_int(id);
    if (!value) {
        throw_missing_argument(id);
    }
    return *value;
}

std::uint64_t required_u64(const ArgMatches& matches, std::string_view id) {
    auto value = matches.get_u64(id);
    if (!value) {
        throw_missing_argument(id);
    }
    return *value;
}

double required_float(const ArgMatches& matches, std::string_view id) {
    auto value = matches.get_float(id);
    if (!value) {
        throw_missing_argument(id);
    }
    return *value;
}

bool required_flag(const ArgMatches& matches, std::string_view id) {
    if (!matches.contains(id)) {
        throw_missing_argument(id);
    }
    return matches.get_flag(id);
}

std::uint32_t required_u32(const ArgMatches& matches, std::string_view id) {
    // The declared kind and range keep the value within 32 bits, so the narrowing loses no digits.
    return static_cast<std::uint32_t>(required_int(matches, id));
}

std::optional<std::uint32_t> optional_u32(const ArgMatches& matches, std::string_view id) {
    const auto value = matches.get_int(id);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*value);
}

std::vector<std::uint8_t> collect_enum_arg_values(const ArgMatches& matches, std::string_view id,
                                                  std::span<const std::string_view> names) {
    std::vector<std::uint8_t> ordinals;
    for (const auto& text : matches.get_texts(id)) {
        std::size_t ordinal = 0;
        while (ordinal < names.size() && names[ordinal] != text) {
            ++ordinal;
        }
        if (ordinal == names.size()) {
            throw std::logic_error("'" + text + "' is not a declared value of " + std::string(id));
        }
        ordinals.push_back(static_cast<std::uint8_t>(ordinal));
    }
    return ordinals;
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
