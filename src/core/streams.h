// The standard streams of a run, injected into every handler: results go to `out`, errors, hints,
// warnings and progress to `err`. Colour is decided once per stream when the object is made.
#pragma once

#include <iosfwd>

namespace tolv {

struct Streams {
    std::ostream& out;
    std::ostream& err;
    std::istream& in;
    bool out_color = false;  // NO_COLOR absent and stdout a terminal
    bool err_color = false;  // NO_COLOR absent and stderr a terminal
    int out_width = 0;       // terminal columns of stdout when it is a terminal, else 0
    bool err_terminal = false;  // stderr is a terminal, whatever NO_COLOR says
};

class Env;

// The streams of this process: std::cout, std::cerr and std::cin, with the colour decision made
// from `NO_COLOR` (any value, even empty, turns colour off) and isatty, and the width from
// TIOCGWINSZ.
Streams process_streams(const Env& env);

}  // namespace tolv
