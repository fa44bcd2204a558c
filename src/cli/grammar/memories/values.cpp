#include "cli/grammar/memories/values.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

std::vector<std::string> collect_arg_values(const ArgMatches& matches, std::string_view id) {
    return matches.get_texts(id);
}

bool required_flag(const ArgMatches& matches, std::string_view id) {
    if (!matches.contains(id)) {
        throw_missing_argument(id);
    }
    return matches.get_flag(id);
}

std::uint32_t required_u32(const ArgMatches& matches, std::string_view id) {
    // The declared kind and range keep the value within 32 bits.
    return static_cast<std::uint32_t>(required_int(matches, id));
}

}  // namespace tolv::cli
