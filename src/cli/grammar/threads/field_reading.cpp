#include "cli/grammar/threads/field_reading.h"

#include "cli/grammar/reading.h"

namespace tolv::cli::threads_grammar {

bool required_flag(const ArgMatches& matches, std::string_view id) {
    if (!matches.contains(id)) {
        throw_missing_argument(id);
    }
    return matches.get_flag(id);
}

std::uint32_t required_u32(const ArgMatches& matches, std::string_view id) {
    // The declaration's value kind bounds the number, so the narrowing cannot lose digits.
    return static_cast<std::uint32_t>(required_int(matches, id));
}

std::optional<std::uint32_t> optional_u32(const ArgMatches& matches, std::string_view id) {
    const auto value = matches.get_int(id);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*value);
}

}  // namespace tolv::cli::threads_grammar
