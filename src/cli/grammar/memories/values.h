// Typed take-outs the memories readers share besides those of cli/grammar/reading.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/parser/parser.h"

namespace tolv::cli {

// Every text value given under `id`, all occurrences in command-line order; empty when none was given.
std::vector<std::string> collect_arg_values(const ArgMatches& matches, std::string_view id);

// A flag always holds true or false after a match; a missing one raises the missing-argument error.
bool required_flag(const ArgMatches& matches, std::string_view id);

// An unsigned 32-bit option with a declared default; a missing one raises the missing-argument error.
std::uint32_t required_u32(const ArgMatches& matches, std::string_view id);

}  // namespace tolv::cli
