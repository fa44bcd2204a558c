// Typed take-outs the `threads` readers share on top of cli/grammar/reading.h: every field that must
// hold a value (a flag, an integer with a default) is taken strictly, so a declaration that drifts
// from its record shows up as a reading error naming the field instead of a silent default.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "cli/parser/parser.h"

namespace tolv::cli::threads_grammar {

// The flag's value; a flag the matches do not hold at all raises the missing-argument error.
bool required_flag(const ArgMatches& matches, std::string_view id);

// An unsigned 32-bit option that is always present (given or defaulted).
std::uint32_t required_u32(const ArgMatches& matches, std::string_view id);

// An unsigned 32-bit option without a default: none when not given.
std::optional<std::uint32_t> optional_u32(const ArgMatches& matches, std::string_view id);

}  // namespace tolv::cli::threads_grammar
