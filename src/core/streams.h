// The standard streams of a run, injected into every handler: results go to `out`, errors, hints,
// warnings and progress to `err`. Colour is decided once per stream when the object is made (those of
// this process: `process_streams`, env.h).
#pragma once

#include <cerrno>
#include <iosfwd>
#include <istream>
#include <ostream>
#include <streambuf>

namespace tolv {

struct Streams {
    std::ostream& out;
    std::ostream& err;
    std::istream& in;
    bool out_color = false;  // NO_COLOR absent and stdout a terminal
    bool err_color = false;  // NO_COLOR absent and stderr a terminal
    int out_width = 0;       // terminal columns of stdout when it is a terminal, else 0
    bool err_terminal = false;  // stderr is a terminal, whatever NO_COLOR says
    // stdin is a terminal (descriptor 0: `in` reads from it), where a secret is read with echo off
    bool in_terminal = false;
};

// A stream buffer that keeps why its first read or write failed, so that the end of a run can tell a
// reader that went away (EPIPE) from output that was lost (no space, an I/O error, a closed stream),
// and a reader of the input a read that failed from the end of an empty input (a stream's end of file
// says neither). The process's standard output and input are ones (env.h); a test makes its own fail.
class CheckedStreambuf : public std::streambuf {
public:
    // The errno of the first read or write that failed; 0 while none did.
    int first_failure() const { return m_first_failure; }

protected:
    void record_failure(int error) {
        if (m_first_failure == 0) {
            m_first_failure = error != 0 ? error : EIO;
        }
    }

private:
    int m_first_failure = 0;
};

// Why moving text through `stream` failed: the errno its buffer kept, EIO for a stream that failed
// without saying why; 0 while every read or write went through.
inline int stream_failure(const std::ios& stream) {
    if (const auto* checked = dynamic_cast<const CheckedStreambuf*>(stream.rdbuf());
        checked != nullptr && checked->first_failure() != 0) {
        return checked->first_failure();
    }
    return stream.bad() ? EIO : 0;
}

// Why writing to `out` failed; 0 while every write went through.
inline int output_failure(const std::ostream& out) { return stream_failure(out); }

// Why reading `in` failed; 0 while every read went through, also one that met the end of the input.
inline int input_failure(const std::istream& in) { return stream_failure(in); }

}  // namespace tolv
