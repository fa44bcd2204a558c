// The content of `memories add`: the CONTENT argument, or standard input with `--stdin`.
#pragma once

#include <iosfwd>
#include <string>

#include "cli/grammar/memories/add.h"

namespace tolv {

// With `--stdin`: all of `in` as UTF-8 text without its trailing line feeds (a carriage return before
// them stays); else the CONTENT argument unchanged. Throws `Error` "reading stdin: ..." when the
// input cannot be read or is not UTF-8, and "provide content as an argument or use --stdin" when
// there is neither.
std::string read_add_content(const cli::MemAddArgs& args, std::istream& in);

}  // namespace tolv
