// What the `config` readers share on top of cli/grammar/reading.h.
#pragma once

#include <string_view>

#include "cli/parser/parser.h"

namespace tolv::cli::config_grammar {

// The parser records every flag as true or false, so an absent one means the declarations changed:
// the missing-argument error naming the id.
bool required_flag(const ArgMatches& matches, std::string_view id);

}  // namespace tolv::cli::config_grammar
