// The standard streams of a run, injected into every handler: results go to `out`, errors, hints,
// warnings and progress to `err`. Colour is decided once per stream when the object is made (those of
// this process: `process_streams`, env.h).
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

}  // namespace tolv
