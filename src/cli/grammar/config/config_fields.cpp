/*
 * Checks that a flag was recorded before reading it, and throws a missing-argument error
 * otherwise.
 */
#include "cli/grammar/config/config_fields.h"

#include "cli/grammar/reading.h"

namespace tolv::cli::config_grammar {

bool required_flag(const ArgMatches& matches, std::string_view id) {
    if (!matches.contains(id)) {
        throw_missing_argument(id);
    }
    return matches.get_flag(id);
}

}  // namespace tolv::cli::config_grammar
