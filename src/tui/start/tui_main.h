// `tolv tui`: the version and help switches, the run's settings, the client and the Space look-up,
// all before the terminal is touched, so that every failure up to there prints as a normal error.
#pragma once

#include <string>
#include <vector>

#include "tui/start/tui_config.h"

namespace tolv {
class Context;
}

namespace tolv::tui {

// `args`: the words the interface was started with ("--api-url" and the global option's value first
// when that was given); `read_key`: what reads a key given as "-", before the terminal is taken.
// Throws `Error` with the interface's own messages.
void tui_main(const std::vector<std::string>& args, Context& ctx, const StdinKeyReader& read_key);

}  // namespace tolv::tui
