// Streams held in memory, for calling a handler or a printer inside the test process.
#pragma once

#include <sstream>
#include <string>

#include "core/error.h"
#include "core/streams.h"

namespace tolv::test {

struct CapturedStreams {
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in;
    Streams io{out, err, in};
};

// What a handler run in the test process left behind: its output, the exit code it ended with (1
// for an `Error`, whose chain is kept) and nothing else.
struct InProcessRun {
    std::string out;
    std::string err;
    int code = 0;
    std::string error;  // the chain of an `Error`, "" when none
};

template <class Body>
InProcessRun run_in_process(Body&& body) {
    CapturedStreams captured;
    InProcessRun run;
    try {
        body(captured.io);
    } catch (const Exit& exit) {
        run.code = exit.code;
    } catch (const Error& error) {
        run.code = 1;
        run.error = error.chain();
    }
    run.out = captured.out.str();
    run.err = captured.err.str();
    return run;
}

}  // namespace tolv::test
