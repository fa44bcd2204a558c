/*
 * Binds the process's standard streams and works out, from NO_COLOR and the terminal state, what
 * may be coloured.
 */
#include "core/streams.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>

#include "core/env.h"

namespace tolv {

Streams process_streams(const Env& env) {
    const bool no_color = env.is_set("NO_COLOR");
    Streams streams{std::cout, std::cerr, std::cin};
    streams.out_color = !no_color && isatty(STDOUT_FILENO) == 1;
    streams.err_color = !no_color && isatty(STDERR_FILENO) == 1;
    if (isatty(STDOUT_FILENO) == 1) {
        winsize size{};
        // A terminal may report zero columns; out_width then keeps its 0.
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
            streams.out_width = size.ws_col;
        }
    }
    return streams;
}

}  // namespace tolv
